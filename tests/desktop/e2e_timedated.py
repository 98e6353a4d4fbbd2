#!/usr/bin/env python3
"""The real program sets the clock through a stand-in timedated: on the e2e stage (Xvfb, openbox,
trayer; see tests/e2e/stage.py) with a Time Protocol server of the test, a private dbus-daemon
that DBUS_SYSTEM_BUS_ADDRESS points at and mocktimedated on it. The program runs without
CAP_SYS_TIME and with the clock-recording library answering EPERM, so its own clock_settime is
refused and the setting goes over the bus. Screenshots of the window land in the artefacts folder.
The case "held" has the stand-in hold its answer, as timedated does while polkit asks the user.

    e2e_timedated.py --app <talvanir> --recorder <libclockrecorder.so> --mock <mocktimedated>
                     --workdir <dir> --artefacts <dir> [set_and_refused | held]
"""

import argparse
import os
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from stage import (SETTINGS_KEYS, TRAY_MENU, Program, Stage, StageError,  # noqa: E402
                   TimeServer, note_waits, panel_change, read_settings, shown_text, shows_text,
                   stop_process, wait_for, write_settings)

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


def start_private_bus(s, folder):
    """A dbus-daemon of the stage's own, without service folders (nothing can be activated);
    its address once it accepts connections. Its socket lies in `folder`, short and private,
    since a socket's path may not be longer than 107 bytes. A daemon that cannot start fails
    the test at once with its own words."""
    path = os.path.join(folder, "bus")
    config = os.path.join(s.workdir, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(socket=path))
    daemon = s.spawn("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                     "--nopidfile", "--nosyslog"])

    def accepts():
        if daemon.poll() is not None:
            with open(os.path.join(s.workdir, "dbus-daemon.log"), errors="replace") as f:
                raise StageError(f"the private dbus-daemon ended with status {daemon.returncode}:"
                                 f" {f.read().strip()}")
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


def program_settings(server, every=5, active=True):
    """Syncing every `every` s (with the switch on) from `server`, correcting UTC to Berlin time,
    so the instant asked for is the server's own."""
    return {"Server": "127.0.0.1", "Port": str(server.port), "INetsynchro": "1" if active else "0",
            "UTC": "1", "WST": "0", "Offset": "30.12.2000", "Minimiert": "1", "Synchart": "0",
            "sa_0": f"30.12.2000 00:00:{every:02}"}


def program_options(address):
    return {"tz": "Europe/Berlin",
            "extra_env": {"DBUS_SYSTEM_BUS_ADDRESS": address, "CLOCKRECORDER_RESULT": "eperm"}}


def start_program(s, args, address, name, server, every=5, active=True):
    config = os.path.join(s.workdir, f"config-{name}")
    os.makedirs(config, mode=0o700)
    write_settings(config, program_settings(server, every, active))
    program = Program(s, args.app, args.recorder, name=name, config_home=config,
                      **program_options(address))
    program.config = config
    program.wait_main_window()
    return program


def set_and_refused(args, s, address):
    with TimeServer() as server:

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
        # The schedule started it: polkit may not ask anybody.
        check(len(first) == 5 and first[2:] == ["relative=0", "interactive=0",
                                                "allow-interactive=0"], f"SetTime: {first}")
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


ANSWER_LIMIT = 1  # the window answers a key within this while it waits
END_LIMIT = 1  # and ends within this when asked to while it waits
QUIET_LIMIT = 25  # the limit of a request that may not ask the user


def set_time_lines(record):
    try:
        with open(record) as f:
            return [line.split() for line in f.read().splitlines()]
    except FileNotFoundError:
        return []


def held(args, s, address):
    """timedated holds its answer, as while polkit asks the user for a password. Started by the
    schedule, the request may not ask anybody and ends at its limit with the refusal text;
    started by the user it may; either way the window answers a key within a second, and
    "Programm beenden" while a request waits ends the program at once."""
    with TimeServer() as server:
        failing = start_mock(s, args.mock, address, "mock-fail", "--error",
                             "org.freedesktop.DBus.Error.Failed")
        not_set = shown_text(s, args.app, args.recorder, "reference",
                             program_settings(server, every=1), **program_options(address))
        stop_process(failing)
        record = os.path.join(s.workdir, "settime.txt")
        release = os.path.join(s.workdir, "release")
        start_mock(s, args.mock, address, "mock-hold", "--record", record, "--hold-until", release)

        # The schedule's synchronisation.
        program = start_program(s, args, address, "talvanir-schedule", server, every=3)
        wait_for("a SetTime call", program._alive(lambda: set_time_lines(record)), 15)
        start = time.monotonic()
        first = set_time_lines(record)[0]
        check(first[2:] == ["relative=0", "interactive=0", "allow-interactive=0"],
              f"SetTime from the schedule: {first}")
        scheduled_answer = program.answer_time()
        check(scheduled_answer <= ANSWER_LIMIT,
              f"the window answered a key after {scheduled_answer:.2f} s")
        check(len(set_time_lines(record)) == 1, "a second request while the first waits")
        wait_for("the refusal text at the request's limit",
                 program._alive(lambda: program.panel_pixels(1) == not_set), QUIET_LIMIT + 5)
        waited = time.monotonic() - start
        check(QUIET_LIMIT - 1 <= waited <= QUIET_LIMIT + 2,
              f"the request ended {waited:.1f} s after it was made")
        program.stop()

        # The user's synchronisation, from the tray menu.
        program = start_program(s, args, address, "talvanir-user", server, active=False)
        menu = program.open_tray_menu()
        program.choose(menu, TRAY_MENU.index("Datum Uhrzeit synchronisieren"), len(TRAY_MENU))
        wait_for("the user's SetTime call", program._alive(lambda: len(set_time_lines(record)) == 2),
                 15)
        second = set_time_lines(record)[1]
        check(second[2:] == ["relative=0", "interactive=1", "allow-interactive=1"],
              f"SetTime from the user: {second}")
        user_answer = program.answer_time()
        check(user_answer <= ANSWER_LIMIT, f"the window answered a key after {user_answer:.2f} s")
        unset = program.panel_pixels(2)
        check(not shows_text(unset), "panel 2 shows a setting before the answer")
        with open(release, "w"):
            pass
        panel_change(program, 2, unset, 10)  # the time of the setting

        # Ending while the next request waits.
        os.remove(release)
        menu = program.open_tray_menu()
        program.choose(menu, TRAY_MENU.index("Datum Uhrzeit synchronisieren"), len(TRAY_MENU))
        wait_for("the next SetTime call", program._alive(lambda: len(set_time_lines(record)) == 3),
                 15)
        menu = program.open_tray_menu()
        ask = time.monotonic()
        program.choose(menu, TRAY_MENU.index("Programm beenden"), len(TRAY_MENU))
        status = program.wait_exit(10)
        took = time.monotonic() - ask
        check(status == 0, f"exit status {status}")
        check(took <= END_LIMIT + 0.5, f"it took {took:.2f} s to end while a request waited")
        pairs = read_settings(program.config)
        check([key for key, _ in pairs] == SETTINGS_KEYS, f"settings after the end: {pairs}")
        note_waits(args.artefacts, "timedated_held", [
            f"key answered after {scheduled_answer * 1000:.0f} ms while the schedule's request "
            "waited",
            f"the schedule's request ended {waited:.1f} s after it was made (limit "
            f"{QUIET_LIMIT} s) with the refusal text",
            f"key answered after {user_answer * 1000:.0f} ms while the user's request waited",
            f"\"Programm beenden\" while a request waited ended the program {took * 1000:.0f} ms "
            "after the click (the menu's closing included)"])


CASES = {"set_and_refused": set_and_refused, "held": held}


def run(args):
    folder = tempfile.mkdtemp(prefix="talvanir-bus-", dir="/tmp")
    try:
        with Stage(args.workdir, with_xinetd=False) as s:
            CASES[args.case](args, s, start_private_bus(s, folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--app", "--recorder", "--mock", "--workdir", "--artefacts"):
        parser.add_argument(option, required=True)
    parser.add_argument("case", nargs="?", default="set_and_refused", choices=sorted(CASES))
    args = parser.parse_args()
    args.workdir = os.path.join(args.workdir, args.case)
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
