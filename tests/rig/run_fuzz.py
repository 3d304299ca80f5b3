"""Runs one libFuzzer target briefly over a corpus seeded by its own script.
run_fuzz.py --exe FUZZER --corpus DIR --seeds SCRIPT [--seconds N]"""
import argparse
import os
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--seeds", required=True)
    ap.add_argument("--seconds", type=int, default=int(os.environ.get("CORVANEL_FUZZ_SECONDS", "30")))
    a = ap.parse_args()
    os.makedirs(a.corpus, exist_ok=True)
    if os.path.exists(a.seeds):
        subprocess.run([sys.executable, a.seeds, a.corpus], check=True, timeout=300)
    artifacts = a.corpus.rstrip("/") + "-crashes/"
    os.makedirs(artifacts, exist_ok=True)
    # Undefined behaviour is a finding, not a log line.
    env = dict(os.environ)
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
    r = subprocess.run([a.exe, a.corpus, f"-max_total_time={a.seconds}", "-rss_limit_mb=2048",
                        "-timeout=10", f"-artifact_prefix={artifacts}", "-print_final_stats=1"],
                       timeout=a.seconds + 240, env=env)
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
