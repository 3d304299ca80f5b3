"""Moves a program's debug information into PROGRAM.debug beside it, strips
the program and links the two by a debug link (the file's name and CRC), so
that a debugger finds the information again; prints both sizes.

splitdebug.py OBJCOPY PROGRAM"""
import os
import subprocess
import sys


def run(*argv, cwd):
    r = subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        sys.exit(f"splitdebug: {' '.join(argv)} failed:\n{r.stderr}")


def megabytes(size):
    return f"{size / 1e6:.1f} MB"


def main():
    objcopy, program = sys.argv[1], os.path.abspath(sys.argv[2])
    folder, name = os.path.split(program)
    debug = name + ".debug"
    run(objcopy, "--only-keep-debug", name, debug, cwd=folder)
    # The link names the file without its folder: a debugger looks beside the program.
    run(objcopy, "--strip-all", f"--add-gnu-debuglink={debug}", name, cwd=folder)
    shipped = os.path.getsize(program)
    kept = os.path.getsize(os.path.join(folder, debug))
    print(f"{name}: {shipped} bytes ({megabytes(shipped)}), stripped; "
          f"its debug information {debug}: {kept} bytes ({megabytes(kept)})")


if __name__ == "__main__":
    main()
