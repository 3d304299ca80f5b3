"""Shared by the framework's wine_*.py checks: the Windows-side test program
whose disabled SaverChild tests run one saver scenario each."""
import os
import re

import winerig

WINTEST = os.path.join(winerig.BUILD, "wintest_framework.exe")
WINPROBE = os.path.join(winerig.BIN, "winprobe.exe")
# Every registry key the children use lies below this one.
TEST_ROOT_KEY = r"HKCU\Software\CorvanelTest"


def child_args(switch, name):
    # The switch comes first: the framework takes the first "/" or "-" of the command line.
    return [switch, "--gtest_also_run_disabled_tests", f"--gtest_filter=SaverChild.DISABLED_{name}"]


def start_child(session, switch, name):
    if not os.path.exists(WINTEST):
        raise winerig.RigError(f"{WINTEST} has not been built")
    return session.start(WINTEST, child_args(switch, name), name=f"child-{name}")


def run_child(session, switch, name, timeout=120):
    r = session.run_exe(WINTEST, child_args(switch, name), timeout=timeout)
    if r.returncode != 0:
        raise winerig.RigError(f"{name} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r


def close_saver_windows(session):
    session.run_exe(WINPROBE, ["close", winerig.SAVER_CLASS], timeout=30)


def log_of(process):
    with open(process.logfile, errors="replace") as f:
        return f.read()


def light(pixel):
    return min(pixel) >= 160


def reg_value(session, key, name):
    """A registry value as text (REG_DWORD as an int), or None; value names may hold blanks."""
    r = session.reg("query", key, "/v", name, check=False)
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        m = re.match(r"^\s+(.+?)\s+(REG_\w+)\s*(.*)$", line)
        if m and m[1].lower() == name.lower():
            return int(m[3], 16) if m[2] == "REG_DWORD" else m[3].strip()
    return None
