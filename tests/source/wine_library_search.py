"""Libraries planted in the data folder are never loaded: the saver takes the
current folder (its data folder) out of the library search and loads the
system's own libraries by their full path in the system folder.

The check runs in a prefix of its own that searches the way the oldest
systems do (the current folder right after the program's folder) and lets a
found file stand in for Wine's own MPR, as Windows would. A careless loader
run from the data folder shows that a plant would be picked up there."""
import os
import shutil
import time

import winerig

PREFIX = "wineprefix-libsearch"
PLANTED = os.path.join(winerig.BIN, "plantedlibrary.dll")
LOADER = os.path.join(winerig.BIN, "plainloader.exe")
NAMES = ("MPR.DLL", "PASSWORD.CPL")


def marker(folder, name):
    return os.path.join(folder, name + ".loaded")


def clear_markers(*folders):
    for folder in folders:
        for name in NAMES:
            if os.path.exists(marker(folder, name)):
                os.remove(marker(folder, name))


def check_plants_would_load(s, data):
    for name in NAMES:
        p = s.start(LOADER, [name], name="plainloader-" + name, cwd=data)
        assert s.wait_exit(p, timeout=60) == 0, f"the careless loader found no {name}"
        assert os.path.exists(marker(data, name)), f"{name} came from elsewhere than the data folder"
    clear_markers(data)


def check_password_change(s, data):
    p = s.start_saver("/a", "1234")
    assert s.wait_exit(p, timeout=60) == 0
    assert not os.path.exists(marker(data, "MPR.DLL")), "the saver loaded the MPR.DLL of its data folder"


def check_windows9x_password_library(s, data, system):
    # Windows 9x with a screen-saver password: full screen loads PASSWORD.CPL.
    shutil.copy(PLANTED, os.path.join(system, "PASSWORD.CPL"))
    s.reg("add", r"HKCU\Software\Wine\AppDefaults\corvanel.scr", "/v", "Version", "/t", "REG_SZ", "/d", "win98",
          "/f")
    s.reg("add", r"HKCU\Control Panel\Desktop", "/v", "ScreenSaveUsePassword", "/t", "REG_DWORD", "/d", "1", "/f")
    p = s.start_saver("/s")
    s.poll(lambda: any(os.path.exists(marker(f, "PASSWORD.CPL")) for f in (system, data)) or not s.is_running(p),
           timeout=60, what="the password library")
    assert not os.path.exists(marker(data, "PASSWORD.CPL")), "the saver loaded the PASSWORD.CPL of its data folder"
    assert os.path.exists(marker(system, "PASSWORD.CPL")), "the system's PASSWORD.CPL was not loaded"
    time.sleep(1.0)
    s.key("a")
    assert s.wait_exit(p, timeout=60) == 0


def main():
    with winerig.Session("library-search", prefix=PREFIX) as s:
        data = os.path.join(s.dir, "data")
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        system = os.path.join(winerig.BUILD, PREFIX, "drive_c", "windows", "system32")
        clear_markers(system)
        for name in NAMES:
            shutil.copy(PLANTED, os.path.join(data, name))
        s.set_installdir(data)
        s.reg("add", r"HKLM\System\CurrentControlSet\Control\Session Manager", "/v", "SafeDllSearchMode", "/t",
              "REG_DWORD", "/d", "0", "/f")
        s.reg("add", r"HKCU\Software\Wine\DllOverrides", "/v", "mpr", "/t", "REG_SZ", "/d", "native,builtin", "/f")
        check_plants_would_load(s, data)
        check_password_change(s, data)
        check_windows9x_password_library(s, data, system)


if __name__ == "__main__":
    winerig.main_guard(main)
