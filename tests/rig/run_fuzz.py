"""Runs one libFuzzer target briefly over a corpus seeded by its own script.
run_fuzz.py --exe FUZZER --corpus DIR --seeds SCRIPT [--seconds N] [--summary LOG]
With --summary the fuzzer's output goes to LOG and one line is printed:
the inputs run, the inputs per second and the findings."""
import argparse
import os
import re
import subprocess
import sys


def stat(text, name):
    m = re.findall(r"^stat::%s:\s*(\d+)" % name, text, re.M)
    return int(m[-1]) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--seeds", required=True)
    ap.add_argument("--seconds", type=int, default=int(os.environ.get("CORVANEL_FUZZ_SECONDS", "30")))
    ap.add_argument("--summary")
    a = ap.parse_args()
    os.makedirs(a.corpus, exist_ok=True)
    if os.path.exists(a.seeds):
        subprocess.run([sys.executable, a.seeds, a.corpus], check=True, timeout=300)
    artifacts = a.corpus.rstrip("/") + "-crashes/"
    os.makedirs(artifacts, exist_ok=True)
    before = set(os.listdir(artifacts))
    # Undefined behaviour is a finding, not a log line.
    env = dict(os.environ)
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
    command = [a.exe, a.corpus, f"-max_total_time={a.seconds}", "-rss_limit_mb=2048", "-timeout=10",
               f"-artifact_prefix={artifacts}", "-print_final_stats=1"]
    if not a.summary:
        return subprocess.run(command, timeout=a.seconds + 240, env=env).returncode
    with open(a.summary, "w") as log:
        try:
            rc = subprocess.run(command, timeout=a.seconds + 240, env=env, stdout=log,
                                stderr=subprocess.STDOUT).returncode
        except subprocess.TimeoutExpired:
            rc = "hung"
    with open(a.summary, errors="replace") as log:
        text = log.read()
    found = sorted(set(os.listdir(artifacts)) - before)
    findings = len(found) or (0 if rc == 0 else 1)
    inputs, rate = stat(text, "number_of_executed_units"), stat(text, "average_exec_per_sec")
    name = os.path.basename(a.exe)
    line = f"{name}: {inputs if inputs is not None else '?'} inputs, " \
           f"{rate if rate is not None else '?'} per second, {findings} findings"
    if findings:
        line += f" (exit {rc}; {', '.join(found) or 'no artifact'}; log {a.summary})"
    print(line, flush=True)
    return 0 if findings == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
