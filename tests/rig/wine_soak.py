"""A short soak: scripts/soak's run for 3 minutes on this tree (tests/rig/soak.py
says what it watches and when it fails)."""
import soak
import winerig

MINUTES = 3
# Its session, prefix and capture are its own: it runs beside the other GUI checks.
OWN_SESSIONS = True

if __name__ == "__main__":
    winerig.main_guard(lambda: soak.soak(MINUTES))
