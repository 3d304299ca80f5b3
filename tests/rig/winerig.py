"""Headless Windows runs for the GUI and sound checks.

A Session owns an Xvfb display, a wineserver of the GUI prefix bound to that
display, and optionally a PulseAudio null sink; it ends all of them on exit,
also when the check fails. Every wait is bounded.

    with winerig.Session("name") as s:
        s.set_installdir(folder)
        p = s.start_saver("/t")
        s.wait_window("CorvanelSaverWndClass")
        s.key("Escape")
        s.wait_exit(p)
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get("CORVANEL_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.environ.get("CORVANEL_BUILD", os.getcwd())
BIN = os.environ.get("CORVANEL_BIN", os.path.join(BUILD, "bin"))
SCR = os.environ.get("CORVANEL_SCR", os.path.join(BIN, "corvanel.scr"))
WINE_RUN = os.path.join(SOURCE, "tests", "rig", "wine-run")
GUI_PREFIX = "wineprefix-gui"
SAVER_KEY = r"HKCU\Software\Varnholt\Corvanel"
SAVER_CLASS = "CorvanelSaverWndClass"


class RigError(AssertionError):
    pass


# The exit code of a check that cannot run on this machine; ctest counts it
# as skipped (SKIP_RETURN_CODE), never as passed.
SKIP_CODE = 77


class Skip(Exception):
    """Raised by a check that this machine cannot run, with the reason."""


def log(*args):
    print("[rig]", *args, flush=True)


def to_windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Image:
    """An RGB screenshot: width, height and pixel(x, y) -> (r, g, b)."""

    def __init__(self, path, width, height, data):
        self.path = path
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise RigError(f"pixel ({x},{y}) outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, left, top, right, bottom):
        """Every pixel of the rectangle, row by row."""
        for y in range(max(0, top), min(self.height, bottom)):
            for x in range(max(0, left), min(self.width, right)):
                yield self.pixel(x, y)

    def count(self, predicate, left=0, top=0, right=None, bottom=None):
        right = self.width if right is None else right
        bottom = self.height if bottom is None else bottom
        return sum(1 for p in self.region(left, top, right, bottom) if predicate(p))


def read_ppm(path, data):
    # P6 header: magic, width, height, maxval, each separated by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise RigError("unexpected screenshot format")
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + w * h * 3]
    if len(pixels) != w * h * 3:
        raise RigError("short screenshot")
    return Image(path, w, h, pixels)


class Process:
    def __init__(self, popen, name, logfile):
        self.popen = popen
        self.name = name
        self.logfile = logfile

    @property
    def returncode(self):
        return self.popen.poll()


class Session:
    def __init__(self, name, screen="1024x768x24", audio=False, prefix=GUI_PREFIX):
        self.name = name
        self.screen = screen
        self.audio = audio
        self.prefix = prefix
        self.dir = os.path.join(BUILD, "screens", name)
        os.makedirs(self.dir, exist_ok=True)
        self.xvfb = None
        self.pulse = None
        self.recorder = None
        self.processes = []
        self.display = None
        self.env = dict(os.environ)
        # Mesa's software rasteriser filters anisotropically some hundred
        # times slower than linearly: with textured ground filling the view a
        # frame took seconds. Without the extension Wine's Direct3D samples
        # such textures linearly, as on a device without anisotropic filtering.
        self.env.setdefault("MESA_EXTENSION_OVERRIDE",
                            "-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic")

    # --- lifetime -------------------------------------------------------
    def __enter__(self):
        try:
            self._start_display()
            self.env["DISPLAY"] = self.display
            self.env["CORVANEL_PREFIX_NAME"] = self.prefix
            self.env["CORVANEL_BUILD"] = BUILD
            if self.audio:
                self._start_audio()
            self._wine_quiet(["--start"], timeout=300)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        # Every GUI check leaves a picture of how the screen ended, for a person to look at.
        if self.xvfb is not None and self.xvfb.poll() is None:
            try:
                self.screenshot("final")
            except Exception as e:
                log("no final screenshot:", e)
        # A failed check says how its programs stood: a rerun overwrites their logs.
        if exc and exc[0] is not None:
            for p in self.processes:
                self._report(p)
        for p in self.processes:
            self._kill(p.popen)
        self.processes = []
        if self.recorder is not None:
            self._kill(self.recorder, sig=signal.SIGINT)
            self.recorder = None
        # The server of this prefix is bound to this display: end it with it.
        if self.display is not None:
            try:
                subprocess.run([WINE_RUN, "--stop"], env=self.env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
        if self.pulse is not None:
            self._kill(self.pulse)
            self.pulse = None
        if self.xvfb is not None:
            self._kill(self.xvfb)
            self.xvfb = None
        return False

    @staticmethod
    def _report(p, lines=20):
        rc = p.returncode
        log(f"{p.name}: {'still running' if rc is None else f'exited {rc}'}; the last lines of its log:")
        try:
            with open(p.logfile, errors="replace") as f:
                # Sound-less sessions fill logs with the ALSA library's complaints.
                tail = [line for line in f if not line.startswith("ALSA lib")][-lines:]
        except OSError as e:
            tail = [f"(unreadable: {e})\n"]
        for line in tail:
            print(f"[rig]   {line.rstrip()}", flush=True)

    @staticmethod
    def _kill(popen, sig=signal.SIGTERM):
        if popen.poll() is not None:
            return
        try:
            os.killpg(popen.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            popen.wait(timeout=10)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            popen.wait(timeout=10)

    def _start_display(self):
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "xvfb.log"), "w"),
            start_new_session=True)
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + 30
        os.set_blocking(rfd, False)
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(rfd, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.05)
        os.close(rfd)
        if not number.strip():
            raise RigError("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        log("display", self.display)

    def _start_audio(self):
        base = os.path.join(self.dir, "pulse")
        runtime = os.path.join(base, "run")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        conf = os.path.join(base, "client.conf")
        with open(conf, "w") as f:
            f.write("autospawn = no\n")
        self.env.update({"XDG_RUNTIME_DIR": runtime, "HOME": base, "PULSE_CLIENTCONFIG": conf,
                         "PULSE_LATENCY_MSEC": "60"})
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
             "-L", "module-native-protocol-unix",
             "-L", "module-null-sink sink_name=nullsink rate=44100 channels=2 format=s16le norewinds=1"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "pulse.log"), "w"),
            start_new_session=True)
        self.poll(lambda: subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, timeout=10).returncode == 0,
                  timeout=30, what="PulseAudio")

    # --- helpers --------------------------------------------------------
    def poll(self, check, timeout=30, interval=0.2, what="condition"):
        deadline = time.monotonic() + timeout
        while True:
            result = check()
            if result:
                return result
            if time.monotonic() > deadline:
                raise RigError(f"timed out after {timeout}s waiting for {what}")
            time.sleep(interval)

    def _capture(self, argv, timeout):
        # Output goes through files, never pipes: Wine's helper processes (the
        # desktop, services) inherit the descriptors and would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run(argv, env=self.env, timeout=timeout, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(argv, r.returncode, out.read().decode(errors="replace"),
                                               err.read().decode(errors="replace"))

    def _wine_quiet(self, args, timeout):
        r = self._capture([WINE_RUN] + args, timeout)
        if r.returncode != 0:
            raise RigError(f"wine-run {' '.join(args)} failed: {r.stderr.strip()}")
        return r

    def run_exe(self, exe, args=(), timeout=60, check=False):
        """Runs a Windows program to its end; returns the CompletedProcess."""
        r = self._capture([WINE_RUN, exe] + list(args), timeout)
        if check and r.returncode != 0:
            raise RigError(f"{exe} {' '.join(args)} exited {r.returncode}: {r.stdout}{r.stderr}")
        return r

    def start(self, exe, args=(), name=None, cwd=None):
        name = name or os.path.basename(exe)
        logfile = os.path.join(self.dir, f"{name}.log")
        popen = subprocess.Popen([WINE_RUN, exe] + list(args), env=self.env, cwd=cwd,
                                 stdout=open(logfile, "w"), stderr=subprocess.STDOUT, start_new_session=True)
        p = Process(popen, name, logfile)
        self.processes.append(p)
        return p

    def start_saver(self, *switches, cwd=None):
        if not os.path.exists(SCR):
            raise RigError(f"{SCR} has not been built")
        return self.start(SCR, switches, name="corvanel" + "".join(s.strip("/-") for s in switches), cwd=cwd)

    def wait_exit(self, process, timeout=30):
        try:
            return process.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RigError(f"{process.name} did not exit within {timeout}s")

    def kill(self, process):
        """Ends a process of the session that may still run, with its process group."""
        self._kill(process.popen)

    def is_running(self, process):
        return process.popen.poll() is None

    # --- windows and input ----------------------------------------------
    def windows(self, cls=SAVER_CLASS):
        """The windows of a class: list of dicts hwnd, rect, visible, topmost, popup, child."""
        probe = os.path.join(BIN, "winprobe.exe")
        r = self.run_exe(probe, ["find", cls], timeout=30)
        self.last_probe = r
        found = []
        for line in r.stdout.splitlines():
            f = line.split()
            if len(f) == 9:
                found.append({"hwnd": int(f[0]), "rect": tuple(int(v) for v in f[1:5]), "visible": f[5] == "1",
                              "topmost": f[6] == "1", "popup": f[7] == "1", "child": f[8] == "1"})
        return found

    def list_lines(self, cls, control_id):
        """The lines of the list box with control_id in the windows of a class."""
        probe = os.path.join(BIN, "winprobe.exe")
        return self.run_exe(probe, ["lines", cls, str(control_id)], timeout=30).stdout.splitlines()

    def control_texts(self, cls, control_id):
        """The text of the control with control_id in each window of a class, one entry per window."""
        probe = os.path.join(BIN, "winprobe.exe")
        return self.run_exe(probe, ["text", cls, str(control_id)], timeout=30).stdout.splitlines()

    def wait_window(self, cls=SAVER_CLASS, timeout=30, visible=True):
        def check():
            ws = [w for w in self.windows(cls) if w["visible"] or not visible]
            return ws or None
        return self.poll(check, timeout=timeout, interval=0.3, what=f"a window of class {cls}")

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key(self, *names):
        for n in names:
            self.xdotool("key", "--clearmodifiers", n)

    def key_down(self, name):
        self.xdotool("keydown", name)

    def key_up(self, name):
        self.xdotool("keyup", name)

    def type_text(self, text):
        self.xdotool("type", "--delay", "50", text)

    def mouse_move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def click(self, x=None, y=None, button=1):
        if x is not None:
            self.mouse_move(x, y)
        self.xdotool("click", str(button))

    def screenshot(self, label):
        """Saves a PNG under the session folder and returns the Image."""
        png = os.path.join(self.dir, f"{label}.png")
        # xwd walks the window tree; a window that goes away during the walk
        # fails it with BadWindow, so a failed capture is taken again.
        for attempt in range(4):
            r = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            if r.returncode == 0:
                break
            log("screenshot retried:", r.stderr.decode(errors="replace").strip().splitlines()[:1])
            time.sleep(0.5)
        else:
            raise subprocess.CalledProcessError(r.returncode, r.args, r.stdout, r.stderr)
        xwd = r.stdout
        subprocess.run(["convert", "xwd:-", png], input=xwd, timeout=60, check=True)
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd, stdout=subprocess.PIPE,
                             timeout=60, check=True).stdout
        log("screenshot", png)
        return read_ppm(png, ppm)

    # --- registry -------------------------------------------------------
    def reg(self, *args, check=True):
        return self.run_exe("reg", list(args), timeout=60, check=check)

    def set_installdir(self, folder):
        self.reg("add", SAVER_KEY, "/v", "installdir", "/t", "REG_SZ", "/d", to_windows_path(folder), "/f")

    def reg_delete_key(self, key):
        self.reg("delete", key, "/f", check=False)

    def reg_query(self, key, value):
        """The data of a value as text (REG_DWORD as an int), or None when absent."""
        r = self.reg("query", key, "/v", value, check=False)
        if r.returncode != 0:
            return None
        # Lines read "    NAME    REG_TYPE    DATA"; names may hold blanks.
        pattern = re.compile(r"^\s+(.*?)\s+(REG_[A-Z_]+)(?:\s+(.*))?$")
        for line in r.stdout.splitlines():
            m = pattern.match(line)
            if m and m.group(1).lower() == value.lower():
                kind, data = m.group(2), (m.group(3) or "").strip()
                if kind == "REG_DWORD":
                    return int(data, 16)
                return data
        return None

    # --- sound ----------------------------------------------------------
    def record_start(self, wav, rate=None, channels=None):
        """Captures the null sink into a WAV; a lower rate or one channel keeps a long capture small."""
        if not self.audio:
            raise RigError("the session was made without audio")
        extra = ([f"--rate={rate}"] if rate else []) + ([f"--channels={channels}"] if channels else [])
        self.recorder = subprocess.Popen(
            ["parecord", "--latency-msec=20", "-d", "nullsink.monitor", "--file-format=wav"] + extra + [wav],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def record_stop(self):
        if self.recorder is not None:
            self._kill(self.recorder, sig=signal.SIGINT)
            self.recorder = None


def main_guard(fn):
    """Runs a check function, printing a failure line and exiting non-zero on
    error, or a skip line and SKIP_CODE when it raised Skip."""
    try:
        fn()
    except Skip as e:
        print(f"SKIP: {e}", file=sys.stderr, flush=True)
        sys.exit(SKIP_CODE)
    except Exception as e:  # a check that raises has failed; say why in one line
        print(f"FAIL: {type(e).__name__}: {e}", file=sys.stderr, flush=True)
        sys.exit(1)
    print("PASS", flush=True)


# --- captured sound ------------------------------------------------------
def read_wav(path):
    """16-bit PCM WAV -> (rate, channels, interleaved samples as a list of ints)."""
    import array
    import wave
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise RigError(f"{path}: not 16-bit PCM")
        rate, channels = w.getframerate(), w.getnchannels()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    return rate, channels, data.tolist()


def sound_windows(samples, rate, channels, window_s=0.05):
    """Per window of one channel (the first): (start seconds, RMS, zero-crossing frequency)."""
    mono = samples[0::channels]
    n = max(1, int(rate * window_s))
    out = []
    for start in range(0, len(mono) - n + 1, n):
        w = mono[start:start + n]
        rms = (sum(v * v for v in w) / n) ** 0.5
        crossings = sum(1 for a, b in zip(w, w[1:]) if (a < 0) != (b < 0))
        out.append((start / rate, rms, crossings / 2 / window_s))
    return out
