"""The build's import check passes programs that stay within the oldest
Windows supported and fails programs with a planted newer call, naming it;
the thread runtime's GetTickCount64 passes only through the stand-in.

import_check.py CC CXX OBJDUMP OLDEST_DEFINES"""
import os
import subprocess
import sys
import tempfile

CC, CXX, OBJDUMP, OLDEST = sys.argv[1:5]
SOURCE = os.environ["CORVANEL_SOURCE"]
CHECK = os.path.join(SOURCE, "cmake", "importcheck.py")
STAND_IN = os.path.join(SOURCE, "coms", "olderwindows_win32.c")

PLAIN = "#include <windows.h>\nint main(void) { return (int)(GetTickCount() & 1); }\n"
# Planted programs are compiled for Vista, so that the newer calls are declared.
CONDITION = """#include <windows.h>
CRITICAL_SECTION section;
CONDITION_VARIABLE changed;
int main(void) {
    InitializeCriticalSection(&section);
    InitializeConditionVariable(&changed);
    EnterCriticalSection(&section);
    SleepConditionVariableCS(&changed, &section, 1);
    WakeConditionVariable(&changed);
    LeaveCriticalSection(&section);
    return 0;
}
"""
SRW = """#include <windows.h>
SRWLOCK lock = SRWLOCK_INIT;
int main(void) { AcquireSRWLockExclusive(&lock); ReleaseSRWLockExclusive(&lock); return 0; }
"""
TICKS = "#include <windows.h>\nint main(void) { return (int)(GetTickCount64() & 1); }\n"
DPI = "#include <windows.h>\nint main(void) { return SetProcessDPIAware() ? 0 : 1; }\n"
# The thread runtime's timed waits, as the engine's rings and the player use them.
THREADS = """#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
int main() {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] { std::lock_guard<std::mutex> lock(mutex); done = true; changed.notify_one(); });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
    lock.unlock();
    worker.join();
    return done ? 0 : 1;
}
"""

VISTA = ["-D_WIN32_WINNT=0x0600", "-DWINVER=0x0600"]
# name, source, C++, extra arguments, with the stand-in, names the check must report (none: it passes)
CASES = [
    ("plain program", PLAIN, False, [], False, []),
    ("GetTickCount64", TICKS, False, VISTA, False, ["KERNEL32.dll GetTickCount64"]),
    ("condition variables", CONDITION, False, VISTA, False,
     ["KERNEL32.dll InitializeConditionVariable", "KERNEL32.dll SleepConditionVariableCS",
      "KERNEL32.dll WakeConditionVariable"]),
    ("slim reader/writer lock", SRW, False, VISTA, False,
     ["KERNEL32.dll AcquireSRWLockExclusive", "KERNEL32.dll ReleaseSRWLockExclusive"]),
    ("a newer call of user32", DPI, False, VISTA + ["-luser32"], False, ["USER32.dll SetProcessDPIAware"]),
    ("header asks for Vista", PLAIN, False, ["-Wl,--major-subsystem-version,6,--minor-subsystem-version,0"], False,
     ["its header asks for Windows 6.0"]),
    ("thread runtime without the stand-in", THREADS, True, [], False, ["KERNEL32.dll GetTickCount64"]),
    ("thread runtime with the stand-in", THREADS, True, [], True, []),
]


def build(scratch, name, source, cpp, extra, stand_in):
    path = os.path.join(scratch, name.replace(" ", "_").replace("/", "_") + (".cpp" if cpp else ".c"))
    with open(path, "w") as f:
        f.write(source)
    program = path.rsplit(".", 1)[0] + ".exe"
    argv = [CXX if cpp else CC, "-O1", path]
    if stand_in:
        stand_in_object = os.path.join(scratch, "olderwindows.o")
        subprocess.run([CC, "-c", f"-I{SOURCE}", *[f"-D{d}" for d in OLDEST.split(";")], STAND_IN, "-o",
                        stand_in_object], check=True, timeout=120)
        argv.append(stand_in_object)
    argv += ["-static", *extra, "-o", program]
    if cpp:
        argv.insert(1, "-std=c++20")
    r = subprocess.run(argv, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise RuntimeError(f"building {name} failed:\n{r.stderr}")
    return program


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, source, cpp, extra, stand_in, expected in CASES:
            program = build(scratch, name, source, cpp, extra, stand_in)
            r = subprocess.run([sys.executable, CHECK, "--objdump", OBJDUMP, "--cc", CC, "--oldest", OLDEST, program],
                               capture_output=True, text=True, timeout=300)
            if not expected:
                if r.returncode != 0:
                    failures.append(f"{name}: refused:\n{r.stderr}")
                continue
            if r.returncode == 0:
                failures.append(f"{name}: passed the check")
                continue
            reported = [line.strip() for line in r.stderr.splitlines()[1:]]
            for e in expected:
                if not any(line.startswith(e) for line in reported):
                    failures.append(f"{name}: the check did not name {e!r}; it said:\n{r.stderr}")
            print(f"{name}: refused, naming {', '.join(reported)}")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print(f"import check: {len(CASES)} cases as expected")


if __name__ == "__main__":
    main()
