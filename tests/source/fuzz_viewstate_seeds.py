"""Seeds for fuzz_viewstate: view-state files as our viewstatewriter writes
them (the camera record, with and without the demo's widget layout), cut
short, and behind a record with a foreign tag."""
import fuzzseeds

CAMERA_RECORD = 1345
TAG = slice(4, 16)

if __name__ == "__main__":
    camera = fuzzseeds.made("viewstatewriter", "--eye", "50000,5000,50000", "OUT")
    good = fuzzseeds.made("viewstatewriter", "--view", "3", "--demo-layout", "OUT")
    foreign = bytearray(camera[:CAMERA_RECORD])
    foreign[TAG] = b"$saveother!$"
    fuzzseeds.write({
        "camera": camera,
        "good": good,
        "short": good[:700],
        "foreign": bytes(foreign) + good,
        "header": good[:17],
    })
