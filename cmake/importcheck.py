"""Fails when a Windows program imports a function that the oldest Windows
the build supports (Windows XP) does not have, or its header asks for a
newer Windows.

Every imported name must be declared by the MinGW-w64 headers with
_WIN32_WINNT, WINVER and the C runtime version set to the oldest Windows: the
check writes one line per import into a C file over those headers and
compiles it. A name the headers keep for a newer Windows (GetTickCount64,
condition variables, slim reader/writer locks) is then undeclared, and the
check names it. A few entries of msvcrt.dll that no public header declares
by their own name (start-up code, data behind macros) are allowed by name.

importcheck.py --objdump OBJDUMP --cc CC --oldest DEFINES [--list] PROGRAM...
  --oldest  the build's definitions of the oldest Windows, separated by ";"
            (_WIN32_WINNT=0x0501;WINVER=0x0501;...)
  --list    prints every import the check allowed, per library"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# msvcrt.dll as Windows XP has it.
RUNTIME_DEFINES = ["-D__MSVCRT_VERSION__=0x0700"]

HEADERS = ["windows.h", "mmsystem.h", "mmreg.h", "dsound.h", "d3d9.h", "commctrl.h", "commdlg.h", "shlobj.h",
           "shlwapi.h", "objbase.h", "winver.h", "process.h", "stdio.h", "stdlib.h", "string.h", "wchar.h",
           "wctype.h", "ctype.h", "time.h", "math.h", "signal.h", "locale.h", "setjmp.h", "io.h", "direct.h",
           "fcntl.h", "errno.h", "malloc.h", "float.h", "sys/stat.h", "sys/utime.h", "conio.h"]

# msvcrt.dll entries that no public header declares by their own name: those
# of the runtime's start-up and exit code (crt2.o; the 64-bit one reads
# _acmdln, _commode and _fmode directly), and the data behind the
# headers' macros (stdin and the rest are _iob, MB_CUR_MAX is __mb_cur_max).
# Every msvcrt.dll since Windows 95 and NT 4 exports them.
PRIVATE_ENTRIES = {"msvcrt.dll": {"__getmainargs", "__wgetmainargs", "__initenv", "__winitenv", "__set_app_type",
                                  "__setusermatherr", "__p__acmdln", "__p__wcmdln", "__p__commode", "__p__fmode",
                                  "_amsg_exit", "_initterm", "__dllonexit", "_lock", "_unlock", "_setjmp3", "_iob",
                                  "__mb_cur_max", "_acmdln", "_wcmdln", "_commode", "_fmode"}}


def read_imports(objdump, program):
    """(library, name or None for an ordinal, ordinal) per import, and the header's subsystem version."""
    out = subprocess.run([objdump, "-p", program], capture_output=True, text=True, timeout=120, check=True).stdout
    imports = []
    library = None
    major = minor = None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            library = m.group(1)
            continue
        m = re.match(r"(Major|Minor)SubsystemVersion\s+(\d+)", line)
        if m:
            if m.group(1) == "Major":
                major = int(m.group(2))
            else:
                minor = int(m.group(2))
            continue
        if library is None:
            continue
        m = re.match(r"\t[0-9a-f]+\s+(\d+)\s+(\S+)\s*$", line)
        if m:
            imports.append((library, m.group(2), int(m.group(1))))
            continue
        m = re.match(r"\t[0-9a-f]+\s+<none>\s+([0-9a-f]+)", line)
        if m:
            imports.append((library, None, int(m.group(1), 16)))
        elif re.match(r"\S", line):
            library = None  # the next table of the dump
    return imports, (major, minor)


def undeclared(cc, defines, names):
    """The names the headers do not declare for the oldest Windows."""
    lines = [f"#include <{h}>" for h in HEADERS]
    first = len(lines) + 1
    lines += [f"void *corvanel_import_{i} = (void *)&{name};" for i, name in enumerate(names)]
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "imports.c")
        with open(source, "w") as f:
            f.write("\n".join(lines) + "\n")
        r = subprocess.run([cc, "-fsyntax-only", "-w", "-fmax-errors=0", *defines, *RUNTIME_DEFINES, source],
                           capture_output=True, text=True, timeout=300)
    failed = set()
    for m in re.finditer(r"imports\.c:(\d+):\d+: error", r.stderr):
        index = int(m.group(1)) - first
        if 0 <= index < len(names):
            failed.add(names[index])
    if r.returncode != 0 and not failed:
        sys.exit(f"importcheck: the header test did not compile:\n{r.stderr}")
    return failed


def check(objdump, cc, oldest, program, listing):
    imports, subsystem = read_imports(objdump, program)
    winnt = int(oldest["_WIN32_WINNT"], 16)
    floor = (winnt >> 8, winnt & 0xFF)
    problems = []
    if None in subsystem or subsystem > floor:
        problems.append(f"its header asks for Windows {subsystem[0]}.{subsystem[1]} (the oldest supported is "
                        f"{floor[0]}.{floor[1]})")
    names = sorted({name for _, name, _ in imports if name})
    missing = undeclared(cc, [f"-D{k}={v}" for k, v in oldest.items()], names)
    allowed = {}
    by_name = []
    for library, name, ordinal in imports:
        if name is None:
            problems.append(f"{library} ordinal {ordinal}: imported by number, so it cannot be checked")
        elif name not in missing:
            allowed.setdefault(library, []).append(name)
        elif name in PRIVATE_ENTRIES.get(library.lower(), ()):
            allowed.setdefault(library, []).append(name)
            by_name.append(name)
        else:
            problems.append(f"{library} {name}")
    shown = os.path.basename(program)
    if problems:
        print(f"importcheck: {shown} needs what the oldest Windows supported does not have:", file=sys.stderr)
        for p in problems:
            print(f"  {p}", file=sys.stderr)
        return False
    if listing:
        print(f"{shown}: {sum(len(set(n)) for n in allowed.values())} imports from {len(allowed)} libraries, all on the oldest Windows supported")
        for library in sorted(allowed, key=str.lower):
            names = sorted(set(allowed[library]))
            print(f"  {library} ({len(names)}): {' '.join(names)}")
        if by_name:
            print(f"  of these, allowed by name (no public header declares them): {' '.join(sorted(set(by_name)))}")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--oldest", required=True)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("programs", nargs="+")
    a = parser.parse_args()
    oldest = dict(d.split("=", 1) for d in a.oldest.split(";") if d)
    if "_WIN32_WINNT" not in oldest:
        sys.exit("importcheck: --oldest names no _WIN32_WINNT")
    ok = True
    for program in a.programs:
        ok = check(a.objdump, a.cc, oldest, program, a.list) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
