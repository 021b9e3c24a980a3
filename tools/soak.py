#!/usr/bin/env python3
"""A long run of the real player: zaps every few seconds, leaves and
re-enters screens, and reports what it holds over time.

    soak.py BUILD [--minutes 60] [--zap-seconds 5]

It starts the demo provider and the real qzplayer on a fresh demo profile on
the current X display (./qz soak runs it under Xvfb), drives the window with
xdotool only, and samples the player's resident memory, open descriptors and
threads once a minute. At the end it prints the samples and a verdict: memory
growth after the first ten minutes (goal under 5 %), growth in descriptors and
threads (goal none; the lowest counts of the last ten minutes against minutes
1 to 10), error lines of the log, and whether the player ended or stopped
answering. The exit status is 0 when every goal holds.

QZ_SOAK_WRAP puts a tool in front of the player (QZ_SOAK_WRAP="heaptrack -o
/tmp/qz-soak"); the samples are then taken from the player under it.
--heap-stats adds glibc's own count of the heap to each sample (a debugger
asks the player for malloc_stats), which tells memory in use from memory
freed but kept."""
import argparse, os, re, shlex, shutil, signal, subprocess, sys, tempfile, time, json, urllib.request


def proc_stats(pid):
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) // 1024
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return rss, fds, threads


def peak_since_last(pid):
    """The resident peak since the last call (MiB); the kernel's mark starts again."""
    peak = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) // 1024
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass
    return peak


def player_pid(top):
    """The qzplayer process itself: top, or a descendant when a tool runs it."""
    todo = [top]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "qzplayer":
                    return pid
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return None


def heap_stats(pid, stderr_file):
    """glibc's malloc_stats of the player: arenas, MiB held and in use over all of them."""
    at = os.path.getsize(stderr_file)
    subprocess.run(["gdb", "-batch", "-nx", f"/proc/{pid}/exe", "-p", str(pid), "-ex", "call (void)malloc_stats()"],
                   capture_output=True, check=False)
    with open(stderr_file, errors="replace") as f:
        f.seek(at)
        text = f.read()
    total = re.search(r"Total \(incl\. mmap\):\s*system bytes\s*=\s*(\d+)\s*in use bytes\s*=\s*(\d+)", text)
    if not total:
        return None
    mib = lambda v: round(int(v) / 1048576, 1)
    return len(re.findall(r"Arena \d+:", text)), mib(total.group(1)), mib(total.group(2))


def key(window, name):
    subprocess.run(["xdotool", "key", "--window", window, name], check=False)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--minutes", type=float, default=60)
    ap.add_argument("--zap-seconds", type=float, default=5)
    ap.add_argument("--reenter-every", type=int, default=12, help="zaps between leaving and re-entering the player")
    ap.add_argument("--heap-stats", action="store_true", help="glibc's heap in use and held at each sample")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    home = tempfile.mkdtemp(prefix="qz-soak-")
    env = dict(os.environ)
    env.update(QZ_CONFIG_DIR=f"{home}/config", QZ_DATA_DIR=f"{home}/data", QZ_CACHE_DIR=f"{home}/cache",
               QZ_MEDIA_DIR=env.get("QZ_MEDIA_DIR", f"{build}/demo-media"))
    env.pop("QT_QPA_PLATFORM", None)
    panel = subprocess.Popen([f"{build}/bin/qz-demo-panel", "--port", "0", "--media", env["QZ_MEDIA_DIR"]],
                             stdout=subprocess.PIPE, text=True)
    player = None
    try:
        base = panel.stdout.readline().strip()
        if not base:
            sys.exit("soak: the demo provider did not start")
        env.update(QZ_DIRECTORY_URL=base, QZ_LOG_URL=base, QZ_UPDATE_URL=base, QZ_UPDATE_HTTP_HOSTS="127.0.0.1",
                   QZ_COVER_HTTP_HOSTS="127.0.0.1")
        subprocess.run([f"{build}/bin/qz-demo-seed", env["QZ_CONFIG_DIR"], base, "demo", "demo"], env=env, check=True)
        wrap = shlex.split(os.environ.get("QZ_SOAK_WRAP", ""))
        stderr_file = f"{home}/player-stderr.txt" if a.heap_stats else None
        player = subprocess.Popen(wrap + [f"{build}/qzplayer"], env=env,
                                  stderr=open(stderr_file, "w") if stderr_file else None)
        window = None
        for _ in range(300):
            r = subprocess.run(["xdotool", "search", "--name", "^DI Rozuzu$"], capture_output=True, text=True)
            if r.stdout.strip():
                window = r.stdout.split()[0]
                break
            time.sleep(0.1)
        if not window:
            sys.exit("soak: no player window")
        time.sleep(5)  # the home screen loads the channel list
        pid = player_pid(player.pid) or player.pid
        key(window, "Return")  # the focused channel plays full screen
        time.sleep(5)

        samples = []
        peaks = []
        start = time.monotonic()
        end = start + a.minutes * 60
        next_sample = start
        zaps = 0
        ended = False
        while time.monotonic() < end:
            now = time.monotonic()
            if player.poll() is not None:
                ended = True
                break
            if now >= next_sample:
                rss, fds, threads = proc_stats(pid)
                peak = peak_since_last(pid)
                samples.append((round((now - start) / 60, 1), rss, fds, threads))
                peaks.append(peak)
                heap = ""
                if a.heap_stats:
                    h = heap_stats(pid, stderr_file)
                    heap = f"  heap: {h[0]} arenas, held {h[1]} in use {h[2]} MiB" if h else "  heap: no answer"
                print(f"soak: {samples[-1][0]:6.1f} min  rss {rss} MiB  fds {fds}  threads {threads}  zaps {zaps}"
                      f"  peak since the last sample {peak} MiB{heap}", flush=True)
                next_sample += 60
            zaps += 1
            if zaps % a.reenter_every == 0:
                key(window, "Escape")  # back to the channel list
                time.sleep(1.5)
                key(window, "Down")
                key(window, "Return")  # and into the player again
            else:
                key(window, "Up" if (zaps // 50) % 2 else "Down")
            time.sleep(a.zap_seconds)

        answering = False
        if not ended:
            # A frozen UI thread draws nothing new: Back from the player shows
            # the channel list, so the window's picture must change.
            def shot():
                r = subprocess.run(["import", "-window", window, "rgb:-"], capture_output=True)
                return r.stdout
            before = shot()
            key(window, "Escape")
            for _ in range(50):
                time.sleep(0.2)
                if shot() != before:
                    answering = True
                    break
            rss, fds, threads = proc_stats(pid)
            samples.append((round((time.monotonic() - start) / 60, 1), rss, fds, threads))
        # The last sample comes after the Escape of the check above (another
        # screen): it counts for memory, not for descriptors and threads.
        regular = samples[:-1] if len(samples) > 2 else samples
        errors = []
        log = f"{home}/data/qz-diag.log"
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                errors = [l.rstrip() for l in f if " ERR " in l or "ERR" in l.split(" ")[:4]]

        print("\nsoak: minute, RSS MiB, descriptors, threads")
        for s in samples:
            print("  %6.1f  %5d  %4d  %4d" % s)
        ok = not ended
        after10 = [s for s in samples if s[0] >= 10] or samples
        growth = (samples[-1][1] - after10[0][1]) / max(after10[0][1], 1) * 100 if samples else 0
        if peaks:
            print(f"soak: highest resident peak {max(peaks)} MiB (minute {samples[peaks.index(max(peaks))][0]:g})")
        print(f"soak: {zaps} zaps in {a.minutes:g} min; RSS growth after the first ten minutes {growth:+.1f} % (goal < 5 %)")
        if growth >= 5:
            ok = False
        if len(regular) >= 2:
            # Descriptors and threads go up and down with the screen, the
            # connections kept open for the provider and a zap in flight (two
            # players for a moment); what a leak raises is the floor they come
            # back to: the lowest count of the last ten minutes against that of
            # minutes 1 to 10.
            end = regular[-1][0]
            early = [s for s in regular if 1 <= s[0] <= 10] or regular[:1]
            late = [s for s in regular if s[0] >= end - 10] or regular[-1:]
            dfd = min(s[2] for s in late) - min(s[2] for s in early)
            dth = min(s[3] for s in late) - min(s[3] for s in early)
            print(f"soak: descriptors {dfd:+d}, threads {dth:+d}: lowest of the last ten minutes against minutes 1-10"
                  " (goal: no growth)")
            ok = ok and dfd <= 0 and dth <= 0
        print(f"soak: the player {'ended' if ended else 'ran to the end'}; "
              f"{'answered at the end' if answering else 'did not answer at the end' if not ended else ''}")
        ok = ok and answering
        print(f"soak: {len(errors)} ERR lines in the log")
        for l in errors[:10]:
            print("  " + l)
        ok = ok and not errors
        print("soak: " + ("all goals hold" if ok else "a goal failed"))
        return 0 if ok else 1
    finally:
        if player and player.poll() is None:
            player.terminate()
            try:
                player.wait(10)
            except subprocess.TimeoutExpired:
                player.kill()
        panel.terminate()
        log = f"{home}/data/qz-diag.log"
        if os.path.exists(log):
            kept = os.path.join(tempfile.gettempdir(), "qz-soak-diag.log")
            shutil.copyfile(log, kept)
            print(f"soak: the player's log is kept in {kept}")
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
