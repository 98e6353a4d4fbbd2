#!/usr/bin/env python3
"""The real program sets the clock through a stand-in timedated: on the e2e stage (Xvfb, openbox,
trayer; see tests/e2e/stage.py) with a Time Protocol server of the test, a private dbus-daemon
that DBUS_SYSTEM_BUS_ADDRESS points at and mocktimedated on it. The program runs without
CAP_SYS_TIME and with the clock-recording library answering EPERM, so its own clock_settime is
refused and the setting goes over the bus. Screenshots of the window land in the artefacts folder.

    e2e_timedated.py --app <talvanir> --recorder <libclockrecorder.so> --mock <mocktimedated>
                     --workdir <dir> --artefacts <dir>
"""

import argparse
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from stage import (Program, Stage, TimeServer, stop_process, wait_for,  # noqa: E402
                   write_settings)

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

SCREENSHOT_OK = "e2e-timedated-ok.png"
SCREENSHOT_REFUSED = "e2e-timedated-refused.png"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def start_private_bus(s):
    """A dbus-daemon of the stage's own, without service folders (nothing can be activated);
    its address once it accepts connections."""
    path = os.path.join(s.workdir, "system_bus_socket")
    config = os.path.join(s.workdir, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(socket=path))
    s.spawn("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                            "--nosyslog"])

    def accepts():
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                probe.connect(path)
            return True
        except OSError:
            return False
    wait_for("the private dbus-daemon", accepts, 10)
    return f"unix:path={path}"


def start_mock(s, mock, address, name, *args):
    """mocktimedated on the private bus, once it owns the name; retried while the bus still
    holds the name for a stand-in that has just ended."""
    log = os.path.join(s.workdir, f"{name}.log")
    for attempt in range(20):
        proc = s.spawn(name, [mock, *args], env=s.env(DBUS_SYSTEM_BUS_ADDRESS=address))

        def ready():
            with open(log) as f:
                return "ready" in f.read() or proc.poll() is not None
        wait_for(f"{name} to own org.freedesktop.timedate1", ready, 10)
        if proc.poll() is None:
            return proc
        time.sleep(0.1)
    raise AssertionError(f"{name} could not own org.freedesktop.timedate1")


def start_program(s, args, address, name, server):
    """Talvanir syncing every 5 s from `server`, correcting UTC to Berlin time, so the instant it
    asks for is the server's own."""
    config = os.path.join(s.workdir, f"config-{name}")
    os.makedirs(config, mode=0o700)
    write_settings(config, {"Server": "127.0.0.1", "Port": str(server.port), "INetsynchro": "1",
                            "UTC": "1", "WST": "0", "Offset": "30.12.2000", "Minimiert": "1",
                            "Synchart": "0", "sa_0": "30.12.2000 00:00:05"})
    program = Program(s, args.app, args.recorder, name=name, tz="Europe/Berlin",
                      config_home=config,
                      extra_env={"DBUS_SYSTEM_BUS_ADDRESS": address, "CLOCKRECORDER_RESULT": "eperm"})
    program.wait_main_window()
    return program


def run(args):
    with Stage(args.workdir, with_xinetd=False) as s, TimeServer() as server:
        address = start_private_bus(s)

        # Success: timedated is asked for the server's instant after the own try was refused.
        record = os.path.join(s.workdir, "settime.txt")
        first_mock = start_mock(s, args.mock, address, "mock-record", "--record", record)
        program = start_program(s, args, address, "talvanir-ok", server)
        def recorded():
            return (os.path.exists(record) and open(record).read().endswith("\n")
                    or not program.running())
        wait_for("a SetTime call", recorded, 30)
        check(program.running(), f"the program ended:\n{program.output()[-2000:]}")
        time.sleep(1)  # let the window paint the report
        s.screenshot(os.path.join(args.artefacts, SCREENSHOT_OK))
        with open(record) as f:
            first = f.readline().split()
        own_tries = program.clock_settings()
        program.stop()
        check(len(first) == 5 and first[2:] == ["relative=0", "interactive=1",
                                                "allow-interactive=1"], f"SetTime: {first}")
        usec = int(first[1])
        check(usec % 1_000_000 == 0 and usec // 1_000_000 in server.sent,
              f"SetTime {usec} µs is none of the server's times {server.sent}")
        check((usec / 1e6, 0) in own_tries,
              f"the program's own clock_settime of {usec} µs is missing: {own_tries}")

        # Refused by timedated: the program tries, reports and goes on.
        stop_process(first_mock)
        start_mock(s, args.mock, address, "mock-refuse", "--error",
                   "org.freedesktop.timedate1.AutomaticTimeSyncEnabled")
        program = start_program(s, args, address, "talvanir-refused", server)
        wait_for("a refused setting", lambda: program.clock_settings() or not program.running(), 30)
        time.sleep(1)
        check(program.running(), f"the program ended:\n{program.output()[-2000:]}")
        s.screenshot(os.path.join(args.artefacts, SCREENSHOT_REFUSED))
        program.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--app", "--recorder", "--mock", "--workdir", "--artefacts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    try:
        run(args)
    except BaseException:
        for name in sorted(os.listdir(args.workdir)) if os.path.isdir(args.workdir) else []:
            if name.endswith((".log", ".clock")):
                with open(os.path.join(args.workdir, name), errors="replace") as f:
                    tail = f.read()[-3000:]
                if tail.strip():
                    print(f"--- {name} ---\n{tail}", file=sys.stderr)
        raise
    print("ok")


if __name__ == "__main__":
    main()
