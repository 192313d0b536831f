#!/usr/bin/env python3
"""Checks the conversion library's layering from its #include lines:
- each stage includes only the stages it may know of (ALLOWED): the
  pipeline joins the stages; containers, video, audio and the writers are
  siblings that never include one another (what they must share is an
  interface or a word in formats/; the writers of AVI, MP4 and Matroska
  share MediaWriter); io and formats stand at the bottom;
- the entry points (api/) and the programs that link the library (ktr2avi,
  the benchmarks, the whole-conversion fuzzer) reach it through pipeline/ (and
  the files of io/), never a stage directly;
- the tool itself (app/, batch/, converter/, ui/, platform/) includes none of
  it, and the library none of the tool: they meet only at the nine entry points.
Prints each violation; exits 1 when there is any.
  check-layers.py [--root DIR]   check the tree at DIR (default: this checkout)
  check-layers.py --self-test    plant sideways includes in a copy; each must be caught"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ALLOWED = {
    "api": {"pipeline", "io"},
    "pipeline": {"containers", "video", "audio", "avi", "mp4", "matroska", "io", "formats"},
    "containers": {"io", "formats"},
    "video": {"io", "formats"},
    "audio": {"io", "formats"},
    "avi": {"io", "formats"},
    "mp4": {"io", "formats"},
    "matroska": {"io", "formats"},
    "io": {"formats"},
    "formats": set(),
}
TOOL = ("app", "batch", "converter", "ui", "platform", "res")
INCLUDE = re.compile(r'^\s*#\s*include\s+"transcoda/([^/"]+)/', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".h", ".cpp"))


def check(root):
    problems = []
    library = root / "transcoda"
    for path in sources(library):
        stage = path.relative_to(library).parts[0]
        where = path.relative_to(root)
        if stage not in ALLOWED:
            problems.append(f"{where}: not in a stage's folder")
            continue
        for target in includes(path):
            if target not in ALLOWED:
                problems.append(f"{where}: includes transcoda/{target}/, not a stage")
            elif target != stage and target not in ALLOWED[stage]:
                problems.append(f"{where}: {stage}/ includes {target}/, which it may not know of")
        for top in ANY_INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if top in TOOL:
                problems.append(f"{where}: the library includes the tool's {top}/")
    users = sources(library / "api") + sources(root / "tests" / "bench") + sources(root / "ktr2avi")
    users.append(root / "tests" / "fuzz" / "ContainerFuzzer.cpp")
    for path in users:
        if not path.exists():
            continue
        for target in includes(path):
            if target not in ("api", "pipeline", "io"):
                problems.append(f"{path.relative_to(root)}: reaches the stage {target}/ directly, not through pipeline/")
    for folder in TOOL:
        for path in sources(root / folder):
            if includes(path):
                problems.append(f"{path.relative_to(root)}: the tool includes the library's own headers")
    return problems


def self_test(root):
    """Each planted include must make the check fail, naming its file."""
    plants = [
        ("transcoda/audio/SoundInterleaver.cpp", '#include "transcoda/avi/AviWriter.h"\n', "audio/ includes avi/"),
        ("transcoda/containers/ContainerProbe.cpp", '#include "transcoda/video/AnnexB.h"\n', "containers/ includes video/"),
        ("transcoda/avi/AviWriter.cpp", '#include "transcoda/audio/AudioFrames.h"\n', "avi/ includes audio/"),
        ("transcoda/api/Exports.cpp", '#include "converter/EntryPoints.h"\n', "the library includes the tool's converter/"),
    ]
    failed = 0
    for relative, line, expected in plants:
        with tempfile.TemporaryDirectory() as work:
            copy = pathlib.Path(work)
            shutil.copytree(root / "transcoda", copy / "transcoda")
            planted = copy / relative
            planted.write_text(line + planted.read_text(encoding="utf-8"), encoding="utf-8")
            run = subprocess.run([sys.executable, __file__, "--root", str(copy)], capture_output=True, text=True)
            caught = run.returncode == 1 and any(relative in row and expected in row for row in run.stdout.splitlines())
            print(f"{'caught' if caught else 'MISSED'}: {relative} <- {line.strip()}")
            failed += not caught
    print(f"{len(plants) - failed} of {len(plants)} planted includes caught")
    return 1 if failed else 0


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    if "--self-test" in sys.argv:
        return self_test(root)
    if "--root" in sys.argv:
        root = pathlib.Path(sys.argv[sys.argv.index("--root") + 1])
    problems = check(root)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} layering problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
