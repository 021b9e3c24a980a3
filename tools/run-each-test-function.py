#!/usr/bin/env python3
"""Runs every test function of every CTest test on its own: one process per
function, with the environment, working folder and time limit CTest gives the
test. A function that passes only after others ran before it fails here.

    tools/run-each-test-function.py BUILD [-j N] [-R REGEX]

Tests that share the display (RESOURCE_LOCK display) run one at a time; the
rest run N at once. The output of a failed function is kept in
BUILD/each/<test>.<function>.log. Exit status 1 when any function failed.
Run it on a display (./qz each does, under Xvfb).
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import threading
import time


def ctest_tests(build, regex):
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                         capture_output=True, text=True).stdout
    tests = []
    for t in json.loads(out)["tests"]:
        if regex and not re.search(regex, t["name"]):
            continue
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        if "fuzz" in props.get("LABELS", []):
            continue  # the fuzzers are no QtTest executables
        env = dict(os.environ)
        for kv in props.get("ENVIRONMENT", []):
            k, _, v = kv.partition("=")
            env[k] = v
        tests.append({
            "name": t["name"],
            "command": t["command"],
            "cwd": props.get("WORKING_DIRECTORY", build),
            "env": env,
            "timeout": float(props.get("TIMEOUT", 600)),
            "display": "display" in props.get("RESOURCE_LOCK", []),
        })
    return tests


def functions(test):
    """The test functions of a QtTest executable; none for other tests."""
    try:
        out = subprocess.run(test["command"] + ["-functions"], cwd=test["cwd"], env=test["env"],
                             capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return []
    names = []
    for line in out.stdout.splitlines():
        m = re.fullmatch(r"(\w+)\(\)", line.strip())
        if m and m.group(1) not in ("initTestCase", "cleanupTestCase", "init", "cleanup"):
            names.append(m.group(1))
    return names


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("-j", type=int, default=4)
    ap.add_argument("-R", dest="regex", default="")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    logs = os.path.join(build, "each")
    os.makedirs(logs, exist_ok=True)

    jobs = []
    for t in ctest_tests(build, args.regex):
        names = functions(t)
        if not names:
            print(f"skip {t['name']}: not a QtTest executable", flush=True)
        jobs += [(t, n) for n in names]
    print(f"{len(jobs)} test functions, each on its own", flush=True)

    display = threading.Lock()
    failed = []

    def run(job):
        t, fn = job
        start = time.time()
        lock = display if t["display"] else None
        if lock:
            lock.acquire()
        try:
            p = subprocess.run(t["command"] + [fn], cwd=t["cwd"], env=t["env"], capture_output=True,
                               text=True, timeout=t["timeout"])
            ok, output = p.returncode == 0, p.stdout + p.stderr
        except subprocess.TimeoutExpired as e:
            ok, output = False, f"timed out after {t['timeout']} s\n{e.stdout or ''}{e.stderr or ''}"
        finally:
            if lock:
                lock.release()
        took = time.time() - start
        if not ok:
            path = os.path.join(logs, f"{t['name']}.{fn}.log")
            with open(path, "w") as f:
                f.write(output if isinstance(output, str) else output.decode(errors="replace"))
            failed.append(f"{t['name']} {fn}")
        print(f"{'PASS' if ok else 'FAIL'} {t['name']} {fn} ({took:.1f} s)", flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        list(pool.map(run, jobs))

    print(f"{len(jobs) - len(failed)} of {len(jobs)} test functions passed on their own", flush=True)
    for f in failed:
        print(f"  failed: {f} (log in {logs})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
