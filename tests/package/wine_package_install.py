"""The zip a Windows user installs from, in a fresh prefix: it holds the
build's saver (of the tree's architecture), the data folder and the scripts
with Windows line ends. install.cmd refuses a folder without its data and
leaves nothing behind; run twice it installs the saver into the system
folder and sets "installdir" to the unpacked data folder. The saver started
from the system folder with /s, from another current folder, draws sky over
varied ground, and once made interactive (F1) and ended it writes its view
state into the installed data folder. uninstall.cmd, run twice, removes the
saver and the value and keeps the data folder and its settings."""
import os
import re
import shutil
import struct
import tempfile
import time
import zipfile

import winerig
from winecheck import bands, distinct, sky_share

PREFIX = "wineprefix-package"
ARCH = os.environ.get("CORVANEL_WINE_ARCH", "win32")
MACHINE = {"win32": 0x14C, "win64": 0x8664}[ARCH]
SCRIPTS = ("install.cmd", "uninstall.cmd", "README.txt")


def package_zip():
    with open(os.path.join(winerig.BUILD, "CMakeCache.txt")) as f:
        version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M).group(1)
    path = os.path.join(winerig.BUILD, f"corvanel-{version}-{ARCH}.zip")
    assert os.path.exists(path), f"no {path}: build the package target"
    assert os.path.getmtime(path) >= os.path.getmtime(winerig.SCR), f"{path} is older than the saver: build the package target"
    return path


def check_contents(zf, top):
    names = set(zf.namelist())
    for name in ("corvanel.scr",) + SCRIPTS + ("data/pack.dat", "data/config.ini", "data/tem/demo.tem",
                                               "data/music/lowland.mp3", "data/music/harbour.mp3",
                                               "data/music/ridge.mp2"):
        assert f"{top}/{name}" in names, f"the zip has no {name}"
    scr = zf.read(f"{top}/corvanel.scr")
    with open(winerig.SCR, "rb") as f:
        assert scr == f.read(), "the zip's corvanel.scr is not the build's"
    pe = struct.unpack_from("<I", scr, 0x3C)[0]
    assert scr[pe:pe + 4] == b"PE\0\0" and struct.unpack_from("<H", scr, pe + 4)[0] == MACHINE, \
        f"the zip's saver is not a {ARCH} program"
    for name in SCRIPTS:
        text = zf.read(f"{top}/{name}")
        assert text.count(b"\n") == text.count(b"\r\n") > 0, f"{name} does not have Windows line ends"


def check():
    path = package_zip()
    fresh = os.path.join(winerig.BUILD, PREFIX)
    shutil.rmtree(fresh, ignore_errors=True)
    for leftover in (fresh + ".lock", fresh + ".boot.log", fresh + ".server.log"):
        if os.path.exists(leftover):
            os.remove(leftover)
    with tempfile.TemporaryDirectory(prefix="corvanel-zip-") as parent, \
            winerig.Session("package-install", prefix=PREFIX) as s:
        unpacked = os.path.join(parent, "My Savers")
        with zipfile.ZipFile(path) as zf:
            top = os.path.splitext(os.path.basename(path))[0]
            check_contents(zf, top)
            zf.extractall(unpacked)
        folder = os.path.join(unpacked, top)
        data = os.path.join(folder, "data")
        system = os.path.join(fresh, "drive_c", "windows", "system32")
        installed = os.path.join(system, "corvanel.scr")

        def script(where, name):
            return s.run_exe("cmd", ["/c", winerig.to_windows_path(os.path.join(where, name))], timeout=120)

        # Without its data folder nothing is installed.
        bare = os.path.join(parent, "bare")
        os.makedirs(bare)
        shutil.copy(os.path.join(folder, "corvanel.scr"), bare)
        shutil.copy(os.path.join(folder, "install.cmd"), bare)
        r = script(bare, "install.cmd")
        assert r.returncode != 0, f"install.cmd without a data folder exited 0: {r.stdout}"
        assert not os.path.exists(installed), "install.cmd without a data folder copied the saver"
        assert s.reg_query(winerig.SAVER_KEY, "installdir") is None, "install.cmd without a data folder set installdir"

        for attempt in (1, 2):
            r = script(folder, "install.cmd")
            assert r.returncode == 0, f"install.cmd (run {attempt}) exited {r.returncode}: {r.stdout}{r.stderr}"
        with open(installed, "rb") as a, open(os.path.join(folder, "corvanel.scr"), "rb") as b:
            assert a.read() == b.read(), "the installed saver differs from the zip's"
        value = s.reg_query(winerig.SAVER_KEY, "installdir")
        assert value is not None and value.rstrip("\\").lower() == winerig.to_windows_path(data).lower(), \
            f"installdir is {value!r}, not the unpacked data folder"

        p = s.start(r"C:\windows\system32\corvanel.scr", ["/s"], name="installed", cwd=parent)
        rect = s.wait_window(timeout=90)[0]["rect"]

        def drawn():
            img = s.screenshot("installed")
            sky = bands(img, rect, (0.04, 0.22))
            ground = bands(img, rect, (0.70, 0.96))
            share = sky_share(sky)
            winerig.log(f"sky band {share:.2f} sky-coloured; ground band {distinct(ground)} shades")
            # Clouds and the banner may cover part of the sky band.
            return share > 0.6 and distinct(ground) >= 12
        s.poll(drawn, timeout=90, interval=1.0, what="sky over varied ground from the installed data")
        state = os.path.join(data, "Fennick.ini")
        before = os.path.getmtime(state)
        s.key("F1")
        time.sleep(1.0)
        assert s.is_running(p), "the installed saver ended on F1"
        s.key("Escape")
        assert s.wait_exit(p, timeout=30) == 0, "the installed saver's exit code"
        assert os.path.getmtime(state) > before, "the saver did not write its view state into the installed data"

        for attempt in (1, 2):
            r = script(folder, "uninstall.cmd")
            assert r.returncode == 0, f"uninstall.cmd (run {attempt}) exited {r.returncode}: {r.stdout}{r.stderr}"
        assert not os.path.exists(installed), "uninstall.cmd left the saver in the system folder"
        assert s.reg_query(winerig.SAVER_KEY, "installdir") is None, "uninstall.cmd left installdir"
        for kept in ("config.ini", "Fennick.ini", "pack.dat"):
            assert os.path.exists(os.path.join(data, kept)), f"uninstall.cmd removed data\\{kept}"


if __name__ == "__main__":
    winerig.main_guard(check)
