"""Seeds for fuzz_imagemap: pictures of each kind the decoders read (BMP and
JPEG), written by our imagewriter.
fuzz_imagemap_seeds.py DIR"""
import fuzzseeds

if __name__ == "__main__":
    fuzzseeds.write(fuzzseeds.pictures())
