"""What the fuzz targets' seed scripts share: files made by our own writers
(the tree's tools), so that a seed is what the saver's data really holds, and
the seed folder they go into. Damaged seeds are cut or patched from those."""
import os
import subprocess
import sys
import tempfile


def tool(name):
    return os.path.join(os.environ.get("CORVANEL_HOST_BIN") or os.environ.get("CORVANEL_BIN", ""), name)


def made(writer, *args, files=None):
    """The bytes a writer leaves in OUT, which stands among its arguments;
    files are {name: bytes} put beside it first (its inputs)."""
    with tempfile.TemporaryDirectory(prefix="corvanel-seed-") as work:
        for name, data in (files or {}).items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        command = [tool(writer)] + [os.path.join(work, "out") if a == "OUT" else a for a in args]
        subprocess.run(command, cwd=work, check=True, capture_output=True, timeout=120)
        with open(os.path.join(work, "out"), "rb") as f:
            return f.read()


def picture(size, form, *options, pattern="quadrants"):
    return made("imagewriter", "--pattern", pattern, "--size", size, "--format", form, *options, "-o", "OUT")


def pictures():
    """A picture of each kind the saver's JPEG and BMP decoders read."""
    return {"bmp24-5x3": picture("5x3", "bmp"), "bmp8-5x3": picture("5x3", "bmp8"),
            "jpeg-0": picture("16x8", "jpg"), "jpeg-1": picture("16x8", "jpg", "--progressive"),
            "jpeg-2": picture("8x8", "jpg-grey"), "jpeg-3": picture("8x8", "jpg-cmyk")}


def write(seeds, folder=None):
    """Writes {name: bytes} into the folder given on the command line."""
    folder = folder or sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)
