#!/usr/bin/env python3
"""Checks the conversion library's layering from its #include lines:
- a stage includes only itself and the stages below it, top to bottom
  api, pipeline, containers, video, audio, avi, io, formats (no include
  climbs back up the pipeline);
- the entry points (api/) and the programs that link the library (ktr2avi,
  the benchmarks, the whole-conversion fuzzer) reach it through pipeline/ (and
  the files of io/), never a stage directly;
- the tool itself (app/, batch/, converter/, ui/, platform/) includes none of
  it: it reaches the library only through the nine entry points.
Prints each violation; exits 1 when there is any."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
ORDER = ["api", "pipeline", "containers", "video", "audio", "avi", "io", "formats"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"transcoda/([^/"]+)/', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".h", ".cpp"))


def main():
    problems = []
    library = ROOT / "transcoda"
    for path in sources(library):
        stage = path.relative_to(library).parts[0]
        if stage not in ORDER:
            problems.append(f"{path.relative_to(ROOT)}: not in a stage's folder")
            continue
        for target in includes(path):
            if target not in ORDER:
                problems.append(f"{path.relative_to(ROOT)}: includes transcoda/{target}/, not a stage")
            elif ORDER.index(target) < ORDER.index(stage):
                problems.append(f"{path.relative_to(ROOT)}: {stage}/ includes {target}/, which is above it")
    users = sources(library / "api") + sources(ROOT / "tests" / "bench") + sources(ROOT / "ktr2avi")
    users.append(ROOT / "tests" / "fuzz" / "ContainerFuzzer.cpp")
    for path in users:
        for target in includes(path):
            if target not in ("api", "pipeline", "io"):
                problems.append(f"{path.relative_to(ROOT)}: reaches the stage {target}/ directly, not through pipeline/")
    for folder in ("app", "batch", "converter", "ui", "platform"):
        for path in sources(ROOT / folder):
            if includes(path):
                problems.append(f"{path.relative_to(ROOT)}: the tool includes the library's own headers")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} layering problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
