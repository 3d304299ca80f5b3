"""The soak's memory judgement on made-up sample series: a cache that settles
passes, a leak fails, in short runs and long ones."""
import sys

import soak

MB = 1024


def series(minutes, at):
    """Samples every 10 s over the run and one just after its end, at(t) MB each."""
    duration = minutes * 60
    ts = [float(t) for t in range(0, int(duration), int(soak.SAMPLE_EVERY))] + [duration + 0.4]
    return [(t, int(at(t) * MB), 0, 0) for t in ts], duration


def swinging(base):
    # Buffers come and go: every third sample stands 8 % high.
    return lambda t: base * (1.08 if int(t // 10) % 3 == 1 else 1.0)


CASES = [
    # (what, minutes, MB at t, a fault expected)
    ("flat", 3, lambda t: 360, False),
    ("flat with swings", 3, swinging(340), False),
    ("one step of 11 % before three quarters, flat after", 3, lambda t: 361 if t < 110 else 401, False),
    ("two steps, the second in the last quarter", 3, lambda t: 356 + (14 if t >= 60 else 0) + (29 if t >= 150 else 0),
     False),
    ("a steady leak of 24 MB a minute", 3, lambda t: 350 + 0.4 * t, True),
    ("a leak of 12 MB at every reset", 3, lambda t: 350 + 12 * (t // 30), True),
    ("a long run: one late step of 3 %", 10, lambda t: 330 if t < 400 else 340, True),
    ("a long run: a step in its first half, flat after", 10, lambda t: 330 if t < 200 else 345, False),
    ("a long run with swings", 10, swinging(335), False),
]


def main():
    failures = 0
    for what, minutes, at, expected in CASES:
        memory, duration = series(minutes, at)
        fault = soak.memory_fault(memory, duration)
        if bool(fault) != expected:
            failures += 1
            print(f"FAIL {what}: {'a fault expected' if expected else 'no fault expected'}, got {fault!r}")
        else:
            print(f"ok   {what}: {fault or 'no fault'}")
    # The windows hold samples however short the run.
    memory, duration = series(0.5, lambda t: 300)
    if soak.memory_fault(memory, duration) is not None:
        failures += 1
        print("FAIL a half-minute flat run was judged a leak")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
