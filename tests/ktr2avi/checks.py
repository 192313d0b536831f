"""What the ktr2avi test scripts share: a check that prints its line and
remembers a failure, and the closing count and exit status."""
import sys

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def finish():
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)
