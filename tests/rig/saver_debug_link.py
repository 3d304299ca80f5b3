"""The built saver carries no debug information, and a debugger finds it in
corvanel.scr.debug beside the saver through the debug link; a copy of the
saver without that file has none.

saver_debug_link.py OBJDUMP"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

OBJDUMP = sys.argv[1]
SAVER = os.environ["CORVANEL_SCR"]


def sections(path):
    out = subprocess.run([OBJDUMP, "-h", path], capture_output=True, text=True, timeout=120, check=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)", out, re.MULTILINE))


def entry_source(program):
    """The source file that gdb names for the saver's entry point, or None."""
    r = subprocess.run(["gdb", "-batch", "-nx", "-ex", "info functions ^WinMain", program], capture_output=True,
                       text=True, timeout=300)
    # The pattern also matches the runtime's WinMainCRTStartup, whose file gdb
    # may list first: take the file whose entry is WinMain itself (WinMain@16
    # in the 32-bit build).
    for block in re.split(r"^(?=File )", r.stdout, flags=re.MULTILINE):
        m = re.match(r"File (\S+):", block)
        if m and re.search(r"\bWinMain(@\d+)?\(", block):
            return m.group(1)
    return None


def main():
    failures = []
    shipped = sections(SAVER)
    debug = SAVER + ".debug"
    if any(s.startswith(".debug_") for s in shipped):
        failures.append(f"the saver still carries {sorted(s for s in shipped if s.startswith('.debug_'))}")
    if ".gnu_debuglink" not in shipped:
        failures.append("the saver has no debug link")
    if not os.path.isfile(debug) or not {".debug_info", ".debug_line"} <= sections(debug):
        failures.append(f"{debug} does not hold the debug information")
    found = entry_source(SAVER)
    if not found or not found.endswith("winmain_win32.cpp"):
        failures.append(f"gdb does not find the entry point's source through the link (it named {found})")
    with tempfile.TemporaryDirectory() as scratch:
        alone = os.path.join(scratch, "corvanel.scr")
        shutil.copy(SAVER, alone)
        if entry_source(alone) is not None:
            failures.append("a saver without its debug file still shows sources: the link is not what finds them")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print(f"saver {os.path.getsize(SAVER)} bytes, stripped; {os.path.basename(debug)} {os.path.getsize(debug)} bytes, "
          f"found by the debug link")


if __name__ == "__main__":
    main()
