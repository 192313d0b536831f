#!/usr/bin/env python3
"""Checks the conversion library's layering from its #include lines, every
form of them ("transcoda/x/y.h", "../x/y.h", "y.h", <transcoda/x/y.h>), each
resolved to the file it names (beside the including file, then from the
checkout's root, as the build's include path does):
- each stage includes only the stages it may know of (ALLOWED): the
  pipeline joins the stages; containers, video, audio and the writers are
  siblings that never include one another (what they must share is an
  interface or a word in formats/); io and formats stand at the bottom;
- in the writers' wing each writer (avi/, mp4/, matroska/) includes only its
  own folder and the shared room (shared/); the table of formats
  (writers/OutputFormats) is the one file that knows every writer, and the
  rest of the library reaches the wing through it and the shared room only;
- the entry points (api/) and the programs that link the library (ktr2avi,
  the benchmarks, the whole-conversion fuzzer) reach it through pipeline/ (and
  the files of io/), never a stage directly;
- the tool itself (app/, batch/, converter/, ui/, platform/, res/) includes
  none of it, and the library none of the tool: they meet only at the nine
  entry points;
- no include circle in ktr2avi/, a file's header and its source counted as
  one (a.cpp includes b.h, b.cpp includes a.h: a circle).
Prints each violation; exits 1 when there is any.
  check-layers.py [--root DIR]   check the tree at DIR (default: this checkout)
  check-layers.py --self-test    plant sideways includes in copies of the tree; each must be caught"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ALLOWED = {
    "api": {"pipeline", "io"},
    "pipeline": {"containers", "video", "audio", "writers", "io", "formats"},
    "containers": {"io", "formats"},
    "video": {"io", "formats"},
    "audio": {"io", "formats"},
    "writers": {"io", "formats"},
    "io": {"formats"},
    "formats": set(),
}
WRITERS_SHARED = "shared"
WRITERS_TABLE = "OutputFormats"
TOOL = ("app", "batch", "converter", "ui", "platform", "res")
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def includes(path, root):
    """The files of the checkout that `path` includes, whatever the form."""
    found = []
    for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
        bases = [path.parent, root] if kind == '"' else [root]
        for base in bases:
            target = (base / name).resolve()
            if target.is_file() and root in target.parents:
                found.append(target.relative_to(root))
                break
    return found


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".h", ".cpp"))


def room(parts):
    """Where a file of the library stands: its stage, and in the writers' wing
    its room (a writer's folder, the shared room, or the table)."""
    stage = parts[1]
    if stage != "writers":
        return stage, None
    return stage, parts[2] if len(parts) > 3 else WRITERS_TABLE


def writers_rule(source_room, target_room):
    """Why a file of the wing may not include another file of it ('' when it may)."""
    if source_room == target_room or target_room == WRITERS_SHARED:
        return ""
    if source_room == WRITERS_TABLE:
        return ""  # the table makes every writer
    if target_room == WRITERS_TABLE:
        return f"writers/{source_room}/ includes the table of formats, which includes it"
    return f"writers/{source_room}/ includes writers/{target_room}/: a writer knows no other writer"


def check(root):
    root = root.resolve()
    problems = []
    library = root / "transcoda"
    for path in sources(library):
        where = path.relative_to(root)
        stage, own_room = room(where.parts) if len(where.parts) > 2 else (None, None)
        if stage not in ALLOWED:
            problems.append(f"{where}: not in a stage's folder")
            continue
        for target in includes(path, root):
            if target.parts[0] in TOOL:
                problems.append(f"{where}: the library includes the tool's {target.parts[0]}/")
                continue
            if target.parts[0] != "transcoda" or len(target.parts) < 3:
                continue
            other, other_room = room(target.parts)
            if other not in ALLOWED:
                problems.append(f"{where}: includes {target}, not in a stage")
            elif other != stage and other not in ALLOWED[stage]:
                problems.append(f"{where}: {stage}/ includes {other}/, which it may not know of")
            elif other == "writers" and stage == "writers":
                why = writers_rule(own_room, other_room)
                if why:
                    problems.append(f"{where}: {why}")
            elif other == "writers" and other_room not in (WRITERS_TABLE, WRITERS_SHARED):
                problems.append(f"{where}: {stage}/ includes writers/{other_room}/: only the table of formats names a writer")
    users = sources(library / "api") + sources(root / "tests" / "bench") + sources(root / "ktr2avi")
    users.append(root / "tests" / "fuzz" / "ContainerFuzzer.cpp")
    for path in users:
        if not path.exists():
            continue
        for target in includes(path, root):
            if target.parts[0] == "transcoda" and len(target.parts) > 2 and target.parts[1] not in ("api", "pipeline", "io"):
                problems.append(f"{path.relative_to(root)}: reaches the stage {target.parts[1]}/ directly, not through pipeline/")
    for folder in TOOL:
        for path in sources(root / folder):
            if any(target.parts[0] == "transcoda" for target in includes(path, root)):
                problems.append(f"{path.relative_to(root)}: the tool includes the library's own headers")
    # The library's factories (a base's source makes its kinds, whose headers
    # name the base) are circles of this kind by design; ktr2avi has none.
    for circle in circles(root, ["ktr2avi"]):
        problems.append(f"{circle[0]}: an include circle: {' -> '.join(circle)}")
    return problems


def circles(root, folders):
    """Each include circle among the files of `folders`, as its path of files
    (a header and its source are one: "ktr2avi/Batch")."""
    edges = {}
    for folder in folders:
        for path in sources(root / folder):
            node = str(path.relative_to(root).with_suffix(""))
            edges.setdefault(node, set())
            for target in includes(path, root):
                other = str(target.with_suffix(""))
                if other != node and target.parts[0] == pathlib.Path(folder).parts[0]:
                    edges[node].add(other)
    found, done = [], set()

    def walk(node, trail):
        if node in trail:
            found.append(trail[trail.index(node):] + [node])
            return
        if node in done:
            return
        trail.append(node)
        for other in sorted(edges.get(node, ())):
            walk(other, trail)
        trail.pop()
        done.add(node)

    for node in sorted(edges):
        walk(node, [])
    return found


def self_test(root):
    """Each planted include must make the check of a copy fail, naming its file."""
    plants = [
        ("transcoda/writers/mp4/Mp4Writer.cpp", '#include "../avi/AviWriter.h"\n', "a writer knows no other writer"),
        ("transcoda/writers/matroska/MatroskaWriter.h", '#include <transcoda/writers/mp4/Boxes.h>\n',
         "a writer knows no other writer"),
        ("transcoda/writers/avi/AviWriter.cpp", '#include "transcoda/audio/AudioFrames.h"\n', "writers/ includes audio/"),
        ("transcoda/pipeline/ConversionRun.cpp", '#include "transcoda/writers/avi/AviWriter.h"\n',
         "only the table of formats names a writer"),
        ("transcoda/audio/SoundInterleaver.cpp", '#include "../writers/shared/MediaWriter.h"\n', "audio/ includes writers/"),
        ("transcoda/containers/ContainerProbe.cpp", '#include "transcoda/video/AnnexB.h"\n', "containers/ includes video/"),
        ("ktr2avi/Main.cpp", '#include <transcoda/video/AnnexB.h>\n', "reaches the stage video/ directly"),
        ("ktr2avi/Batch.cpp", '#include "../transcoda/writers/OutputFormats.h"\n', "reaches the stage writers/ directly"),
        ("app/ReelportDlg.cpp", '#include "../transcoda/pipeline/Pipeline.h"\n', "the tool includes the library's own headers"),
        ("batch/JobQueue.cpp", '#include <transcoda/io/Files.h>\n', "the tool includes the library's own headers"),
        ("transcoda/api/Exports.cpp", '#include "converter/EntryPoints.h"\n', "the library includes the tool's converter/"),
        ("ktr2avi/Recordings.cpp", '#include "ktr2avi/Batch.h"\n', "an include circle"),
    ]
    clean = check(root)
    print(f"the checkout itself: {len(clean)} layering problems")
    failed = 1 if clean else 0
    with tempfile.TemporaryDirectory() as work:
        pristine = pathlib.Path(work) / "tree"
        skip = shutil.ignore_patterns(".git", "build", "*.png", "*.ktr", "*.avi", "*.mp4", "*.mkv")
        shutil.copytree(root, pristine, ignore=skip)
        for relative, line, expected in plants:
            copy = pathlib.Path(work) / "planted"
            shutil.copytree(pristine, copy)
            planted = copy / relative
            planted.write_text(line + planted.read_text(encoding="utf-8"), encoding="utf-8")
            run = subprocess.run([sys.executable, __file__, "--root", str(copy)], capture_output=True, text=True)
            named = relative.rsplit(".", 1)[0]  # a circle names its files without their suffixes
            caught = run.returncode == 1 and any(named in row and expected in row for row in run.stdout.splitlines())
            print(f"{'caught' if caught else 'MISSED'}: {relative} <- {line.strip()}")
            failed += not caught
            shutil.rmtree(copy)
    print(f"{len(plants) - (failed - (1 if clean else 0))} of {len(plants)} planted includes caught")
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
