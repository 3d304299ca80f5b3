"""Seeds for fuzz_demimport: a head and profiles of tokens, padded and cut.
fuzz_demimport_seeds.py DIR"""
import os
import sys

HEAD = 1174
BLOCK = 8192
SIDE = 24  # the harness's grid side


def profile(tokens):
    text = (" ".join(tokens) + " ").encode()
    return text + b" " * (BLOCK - len(text))


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    head = b"corvanel dem".ljust(HEAD, b" ")
    tokens = [str((i * 37) % 9500) for i in range(SIDE)]
    odd = ["12", "-5", "12345", "0", "\n7", "\t9", "99999999"] * 10
    seeds = {
        "profiles": head + profile(tokens) + profile(tokens[::-1]),
        "odd-tokens": head + profile(odd),
        "cut": head + profile(tokens)[:500],
        "long-token": head + b"7" * (BLOCK * 2),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
