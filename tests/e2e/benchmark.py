#!/usr/bin/env python3
"""The benchmark of the real program on the end-to-end stage (Xvfb, openbox, trayer, xinetd),
clock-safe as in the tests. Prints every figure beside its target:

- start-up: from exec to the main window mapped, median of several runs;
- idle cost over 60 s with the window shown: CPU seconds and peak resident memory, side by side
  with `xclock -analog -update 1` measured at the same time on the same display;
- one synchronisation against the local xinetd (RFC 868): from the command to the clock setting,
  median and 99th percentile over many rounds, and the time until a silent server is given up
  against the receive limit (timed in-process by talvanir_syncbench with a recording clock).

Not a test: nothing here fails a build. Run it through tools/benchmark.sh.
"""

import argparse
import math
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xwindows  # noqa: E402
from stage import Program, Stage, stop_process, wait_for  # noqa: E402

def cpu_seconds(pid):
    """CPU time of all threads of pid, to the nanosecond (schedstat; the tick counts of
    /proc/<pid>/stat are too coarse for an idle minute)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total / 1e9


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no VmHWM for {pid}")


def wait_mapped(s, pid, name, timeout=30):
    """Seconds from now until a client window of pid with this name is viewable, polled at
    about 2 ms through one display connection."""
    with xwindows.Display(s.display) as dpy:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for _, owner, title, viewable in dpy.clients():
                if owner == pid and title == name and viewable:
                    return time.monotonic()
            time.sleep(0.002)
    raise RuntimeError(f"no window {name!r} of {pid} within {timeout} s")


def startup(s, args):
    times = []
    for run in range(args.startups + 1):  # the first run only warms the caches
        started = time.monotonic()
        program = Program(s, args.app, args.recorder, name=f"startup-{run}")
        mapped = wait_mapped(s, program.pid, "Talvanir")
        if run:
            times.append((mapped - started) * 1000)
        s.wmctrl_close("Talvanir")
        program.wait_exit(15)
    return times


def idle(s, args):
    program = Program(s, args.app, args.recorder, name="idle")
    xclock = s.spawn("xclock", ["xclock", "-analog", "-update", "1"])
    try:
        wait_mapped(s, program.pid, "Talvanir")
        wait_mapped(s, xclock.pid, "xclock")
        time.sleep(2)  # past the start-up work of both
        before = cpu_seconds(program.pid), cpu_seconds(xclock.pid)
        time.sleep(args.idle_seconds)
        after = cpu_seconds(program.pid), cpu_seconds(xclock.pid)
        cpu = after[0] - before[0], after[1] - before[1]
        rss = peak_rss_mb(program.pid), peak_rss_mb(xclock.pid)
    finally:
        stop_process(xclock)
        s.wmctrl_close("Talvanir")
        program.wait_exit(15)
    return cpu, rss


def syncbench(args, *argv):
    out = subprocess.run([args.syncbench, *[str(a) for a in argv]], capture_output=True,
                         text=True, check=True, timeout=600).stdout.split("\n")
    limits = {}
    rows = []
    for line in out:
        if not line:
            continue
        key, _, rest = line.partition(" ")
        if key.endswith("_limit_ms"):
            limits[key] = int(rest)
        else:
            rows.append((key, rest))
    return limits, rows


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def ratio(ours, theirs):
    if theirs > 0:
        return ours / theirs
    return 0.0 if ours == 0 else math.inf


def report(rows):
    width = max(len(r[0]) for r in rows) + 2
    print(f"{'figure':<{width}}{'measured':>16}   {'target':<22}result")
    for name, value, target, ok in rows:
        verdict = "" if ok is None else ("met" if ok else "MISSED")
        print(f"{name:<{width}}{value:>16}   {target:<22}{verdict}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--app")
    parser.add_argument("--recorder")
    parser.add_argument("--syncbench")
    parser.add_argument("--workdir")
    parser.add_argument("--startups", type=int, default=7)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--silent-rounds", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.app = os.path.abspath(args.app or os.path.join(build, "talvanir"))
    args.recorder = os.path.abspath(args.recorder or os.path.join(
        build, "tests", "support", "libclockrecorder.so"))
    args.syncbench = os.path.abspath(args.syncbench or os.path.join(
        build, "tests", "e2e", "talvanir_syncbench"))
    args.workdir = os.path.abspath(args.workdir or os.path.join(build, "benchmark"))

    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"stopped by signal {signum}"))
    with Stage(args.workdir) as s:
        print(f"Talvanir benchmark on display {s.display}, xinetd time service on "
              f"127.0.0.1:{s.xinetd_port}", flush=True)
        print(f"- {args.startups} start-ups ...", flush=True)
        starts = startup(s, args)
        print(f"- {args.idle_seconds} s idle beside xclock ...", flush=True)
        (cpu, xclock_cpu), (rss, xclock_rss) = idle(s, args)
        print(f"- {args.rounds} synchronisations and {args.silent_rounds} against a silent "
              "server ...", flush=True)
        limits, rounds = syncbench(args, s.xinetd_port, args.rounds)
        _, silent = syncbench(args, "--silent", args.silent_rounds)

    sync_us = [int(value) for kind, value in rounds if kind == "us"]
    failed = [value for kind, value in rounds if kind != "us"]
    give_up = [float(value.split()[0]) for _, value in silent]
    limit = limits["receive_limit_ms"]
    start_median = statistics.median(starts)
    sync_median = statistics.median(sync_us) / 1000 if sync_us else math.inf
    sync_p99 = percentile(sync_us, 0.99) / 1000 if sync_us else math.inf
    cpu_ratio = ratio(cpu, xclock_cpu)
    print()
    report([
        (f"start-up to mapped window, median of {len(starts)}", f"{start_median:.0f} ms",
         "< 300 ms", start_median < 300),
        ("  (fastest, slowest)", f"{min(starts):.0f}, {max(starts):.0f} ms", "", None),
        (f"idle CPU over {args.idle_seconds} s", f"{cpu:.3f} s", "", None),
        (f"xclock's idle CPU over {args.idle_seconds} s", f"{xclock_cpu:.3f} s", "", None),
        ("idle CPU ratio to xclock", f"{cpu_ratio:.2f} x", "<= 2 x", cpu_ratio <= 2),
        ("peak resident memory", f"{rss:.1f} MB", "< 60 MB", rss < 60),
        ("xclock's peak resident memory", f"{xclock_rss:.1f} MB", "", None),
        ("peak memory ratio to xclock", f"{ratio(rss, xclock_rss):.1f} x", "", None),
        (f"synchronisation, median of {len(sync_us)}", f"{sync_median:.2f} ms", "< 5 ms",
         sync_median < 5),
        ("synchronisation, 99th percentile", f"{sync_p99:.2f} ms", "", None),
        ("synchronisations that did not set the clock", f"{len(failed)}", "0", not failed),
        (f"silent server given up, slowest of {len(give_up)}", f"{max(give_up):.0f} ms",
         f"<= {limit} + 100 ms", max(give_up) <= limit + 100),
    ])
    if failed:
        print(f"\nfailed synchronisations: {sorted(set(failed))}")


if __name__ == "__main__":
    main()
