"""Runs one Windows program under Wine with its own X display (the GUI prefix),
passing its output and exit code through: xrun.py EXE [ARGS...]."""
import sys

import winerig


def main():
    if len(sys.argv) < 2:
        print("usage: xrun.py EXE [ARGS...]", file=sys.stderr)
        return 2
    name = "xrun-" + sys.argv[1].replace("\\", "/").rsplit("/", 1)[-1].rsplit(".", 1)[0]
    with winerig.Session(name) as s:
        r = s.run_exe(sys.argv[1], sys.argv[2:], timeout=540)
        sys.stdout.write(r.stdout)
        sys.stderr.write(r.stderr)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
