"""The rig itself: a window is found by class and drawn into a screenshot,
typed keys reach it, and DirectSound output is captured in real time."""
import os
import time

import winerig

# It times the sound it hears: it runs alone.
REAL_TIME = True


def check():
    with winerig.Session("rig-selftest", audio=True) as s:
        s.start("notepad")
        w = s.wait_window("Notepad", timeout=60)[0]
        s.type_text("xxxxxxxxxxxxxxxxxxxx")
        left, top, right, bottom = w["rect"]
        # Typed text darkens the white edit area.
        def typed():
            img = s.screenshot("notepad")
            dark = img.count(lambda p: sum(p) < 450, left + 4, top + 40, left + 300, top + 70)
            return dark > 200 or None
        s.poll(typed, timeout=20, interval=0.5, what="typed text on screen")

        wav = os.path.join(s.dir, "tone.wav")
        s.record_start(wav)
        time.sleep(0.5)
        s.run_exe(os.path.join(winerig.BIN, "tone.exe"), ["1000", "1500"], timeout=60, check=True)
        time.sleep(0.3)
        s.record_stop()
        rate, channels, samples = winerig.read_wav(wav)
        assert rate == 44100 and channels == 2, (rate, channels)
        loud = [(t, f) for t, rms, f in winerig.sound_windows(samples, rate, channels) if rms > 4000]
        seconds = len(loud) * 0.05
        assert 1.2 <= seconds <= 1.7, f"tone lasted {seconds:.2f}s"
        off = [f for t, f in loud if abs(f - 1000) > 60]
        assert len(off) <= 3, f"windows off 1 kHz: {off}"


if __name__ == "__main__":
    winerig.main_guard(check)
