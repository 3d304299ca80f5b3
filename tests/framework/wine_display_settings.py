"""The display-settings dialog lists the adapter's modes, and after OK the
chosen mode reaches the per-screen registry values."""
import os
import re

import childrun
import winerig

KEY = r"HKCU\Software\CorvanelTest\Display"


def main():
    with winerig.Session("framework-display-settings") as s:
        s.reg_delete_key(KEY)
        try:
            r = childrun.run_child(s, "/c", "DisplaySettingsListsModesAndKeepsTheChoice")
            m = re.search(r"chosen (\d+) (\d+) (\d+) monitor (\d+)", r.stdout)
            assert m, r.stdout
            screen = KEY + rf"\Screen {m[4]}"
            assert childrun.reg_value(s, screen, "Width") == int(m[1])
            assert childrun.reg_value(s, screen, "Height") == int(m[2])
            assert childrun.reg_value(s, screen, "Format") == int(m[3])
            assert childrun.reg_value(s, screen, "Leave Black") == 0
            assert childrun.reg_value(s, screen, "Disable Hardware") == 0
            adapter_id = childrun.reg_value(s, screen, "Adapter ID")
            assert adapter_id is not None and len(adapter_id.replace(" ", "")) == 32, adapter_id
            assert childrun.reg_value(s, KEY, "AllScreensSame") == 0
        finally:
            s.reg_delete_key(childrun.TEST_ROOT_KEY)


if __name__ == "__main__":
    winerig.main_guard(main)
