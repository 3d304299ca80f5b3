"""The 64-bit tree's own sources compile without an implicit 64-to-32-bit
truncation (a size, LPARAM or pointer-sized value landing in int, DWORD or
LONG), which GCC does not report: clang checks every C and C++ file of the
tree's compile commands for x86_64-w64-mingw32, with the same flags.
truncation_check.py COMPILE_COMMANDS_JSON"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

SOURCE = os.environ["CORVANEL_SOURCE"]
CHECKS = ["-Wno-everything", "-Werror=shorten-64-to-32", "-Werror=pointer-to-int-cast", "-Werror=int-to-pointer-cast"]


def gxx_include_dirs(gxx):
    """The C++ library folders of the cross compiler (clang brings its own intrinsics)."""
    r = subprocess.run([gxx, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True, timeout=60)
    lines = r.stderr.splitlines()
    start = lines.index("#include <...> search starts here:") + 1
    end = lines.index("End of search list.")
    return [line.strip() for line in lines[start:end] if "/c++" in line]


def clang_command(entry, cxx_includes):
    argv = shlex.split(entry["command"])
    source = os.path.join(entry["directory"], entry["file"])
    cpp = not source.endswith(".c")
    out = ["clang++" if cpp else "clang", "--target=x86_64-w64-windows-gnu", "-fsyntax-only"]
    if cpp:
        out += ["-nostdinc++"] + [f"-isystem{d}" for d in cxx_includes]
    skip = False
    for a in argv[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD") or a == entry["file"] or a == source:
            continue
        else:
            out.append(a)
    return out + CHECKS + [source], source


def main():
    with open(sys.argv[1]) as f:
        entries = json.load(f)
    ours = [e for e in entries if os.path.join(e["directory"], e["file"]).startswith(SOURCE + os.sep)
            and e["file"].endswith((".cpp", ".c"))]
    if not ours:
        print("FAIL: no compile commands of our sources in", sys.argv[1])
        return 1
    cxx_includes = gxx_include_dirs(shlex.split(ours[0]["command"])[0].replace("-gcc-", "-g++-"))
    jobs = [clang_command(e, cxx_includes) for e in ours]

    def run(job):
        argv, source = job
        r = subprocess.run(argv, cwd=os.path.dirname(source), capture_output=True, text=True, timeout=300)
        return source, r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for source, rc, err in pool.map(run, jobs):
            if rc != 0:
                failed += 1
                print(f"FAIL: {os.path.relpath(source, SOURCE)}\n{err}")
    print(f"{len(jobs) - failed} of {len(jobs)} files without a 64-bit truncation")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
