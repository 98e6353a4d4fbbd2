#!/usr/bin/env python3
"""End-to-end cases: the built program, unchanged, in a real X session (Xvfb, openbox, trayer)
against xinetd's RFC 868 time service or a server of our own, always clock-safe (see stage.py).

    cases.py --app <talvanir> --recorder <libclockrecorder.so> --workdir <dir> --artefacts <dir> CASE
    cases.py --list     (each case with its time limit in seconds, one a line)
"""

import argparse
import datetime
import glob
import os
import signal
import subprocess
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stage import (SETTINGS_KEYS, TRAY_MENU, Program, SilentNameServer, Stage,  # noqa: E402
                   TimeServer, note_waits, panel_change, read_settings, settings_path,
                   shown_text, stop_process, wait_for, write_settings)
import xwindows  # noqa: E402

DEFAULTS = {"Server": "time.nist.gov", "Port": "37", "INetsynchro": "0", "UTC": "0", "WST": "0",
            "Offset": "30.12.2000", "Minimiert": "1", "Synchart": "1",
            "sa_0": "30.12.2000 08:00:00", "sa_1": "0", "sa_2": "30.12.2000 08:00:00",
            "sa_3": "30.12.2000 08:00:00", "sa_3_1": "0", "sa_3_2": "0", "sa_3_3": "0",
            "sa_3_4": "0", "sa_3_5": "0", "sa_3_6": "0", "sa_3_7": "0",
            "sa_4": "30.12.2000 08:00:00", "sa_4_T": "1"}

SCREENSHOT = "e2e-window-and-tray-menu.png"
SKIPPED = 77  # the exit status with which a case tells ctest that it cannot run here
ERROR_BOX_SCREENSHOT = "e2e-error-box.png"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def expected_setting(server_epoch, tz, universal, offset_seconds=0):
    """The epoch that the recorder sees when the program takes a reply of `server_epoch`: with
    a correction switch on, the server's instant plus the offset; with neither, the reply's
    fields plus the offset taken as wall-clock time of the program's TZ."""
    if universal:
        return server_epoch + offset_seconds
    fields = datetime.datetime.fromtimestamp(server_epoch + offset_seconds, datetime.timezone.utc)
    return fields.replace(tzinfo=zoneinfo.ZoneInfo(tz)).timestamp()


def watch_settings(program, count, timeout):
    """Waits for `count` recorded clock settings; gives (recorded epoch, wall time at which it
    was seen) for each. Polled often, so the wall time is within a few tens of ms of the call."""
    seen = []
    deadline = time.monotonic() + timeout
    while len(seen) < count:
        if not program.running():
            raise AssertionError(f"{program.name} ended early:\n{program.output()[-2000:]}")
        if time.monotonic() > deadline:
            raise AssertionError(f"{len(seen)} of {count} clock settings within {timeout} s: "
                                 f"{program.clock_settings()}")
        settings = program.clock_settings()
        now = time.time()
        for value, clock_id in settings[len(seen):]:
            check(clock_id == 0, f"a clock other than CLOCK_REALTIME was set: {settings}")
            seen.append((value, now))
        time.sleep(0.02)
    return seen[:count]


def close_and_read(s, program, config_home=None):
    s.wmctrl_close("Talvanir")
    status = program.wait_exit(15)
    check(status == 0, f"exit status {status} after the close")
    return read_settings(config_home or s.config_home)


def sync_settings(port, **values):
    base = {"Server": "127.0.0.1", "Port": str(port), "INetsynchro": "0", "UTC": "0",
            "WST": "0", "Offset": "30.12.2000", "Minimiert": "1", "Synchart": "1"}
    base.update(values)
    return base


# --- the cases -------------------------------------------------------------------------------

def first_start(args):
    with Stage(args.workdir) as s:
        check(not os.path.exists(settings_path(s.config_home)), "a settings file before start")
        program = Program(s, args.app, args.recorder)
        window = program.wait_main_window()
        program.wait_tray_icon()
        # A fixed-size tool window: the window manager offers a close box only.
        with xwindows.Display(s.display) as dpy:
            allowed = dpy.atom_names(window.wid, "_NET_WM_ALLOWED_ACTIONS")
        check("_NET_WM_ACTION_CLOSE" in allowed, f"no close action: {allowed}")
        for action in ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                       "_NET_WM_ACTION_MAXIMIZE_VERT"):
            check(action not in allowed, f"{action} offered for the main window: {allowed}")
        pairs = close_and_read(s, program)
        check([key for key, _ in pairs] == SETTINGS_KEYS, f"keys or their order: {pairs}")
        check(dict(pairs) == DEFAULTS, f"defaults: {dict(pairs)}")
        check(program.clock_settings() == [], "a clock setting with the switch off")


INTERVAL_ROUNDS = ((0, 0, 0), (1, 0, 0), (1, 1, 90))  # UTC, WST, offset in seconds


def interval_sync(args, tz, rounds=INTERVAL_ROUNDS):
    """Mode 0 every 5 s, switch on, for each round of correction switches and offset: the ticks
    of the settings and their values against the server's time."""
    check(os.path.exists(os.path.join("/usr/share/zoneinfo", tz)),
          f"no time zone data for {tz}: the package tzdata is needed")
    with Stage(args.workdir) as s:
        for utc, wst, offset in rounds:
            config = os.path.join(s.workdir, f"config-{utc}{wst}")
            os.makedirs(config, mode=0o700)
            write_settings(config, sync_settings(
                s.xinetd_port, INetsynchro="1", UTC=utc, WST=wst, Synchart="0",
                Offset=f"30.12.2000 00:{offset // 60:02}:{offset % 60:02}",
                sa_0="30.12.2000 00:00:05"))
            program = Program(s, args.app, args.recorder, name=f"talvanir-{utc}{wst}", tz=tz,
                              config_home=config)
            program.wait_main_window()
            shown = time.time()
            seen = watch_settings(program, 3, 30)
            close_and_read(s, program, config)
            label = f"TZ={tz} UTC={utc} WST={wst} offset={offset} s"
            for recorded, at in seen:
                # The server sends whole seconds, so its time at the exchange is within a
                # second before the moment the setting was seen.
                expected = expected_setting(at, tz, bool(utc or wst), offset)
                check(abs(recorded - expected) <= 2,
                      f"{label}: recorded {recorded}, expected {expected} (+-2 s)")
            # The log: one line per setting of the clock, on standard error, and nothing else.
            log = [line for line in program.output().splitlines()
                   if line.startswith("talvanir.sync: ")]
            check(len(log) >= len(seen) and all(
                line.startswith("talvanir.sync: clock set from 127.0.0.1 to ") and
                line.endswith(" s") and ", step " in line for line in log),
                f"{label}: log lines {log}")
            first_tick = seen[0][1] - shown
            check(3 <= first_tick <= 7,
                  f"{label}: first setting {first_tick:.2f} s after the window, not at tick 5")
            for (earlier, _), (later, _) in zip(seen, seen[1:]):
                check(4 <= later - earlier <= 6,
                      f"{label}: settings {later - earlier} s apart, not every 5 ticks")


def startup_sync(args):
    """Switch on and a weekly schedule without weekdays: only the start-up tick 60 sets."""
    with Stage(args.workdir) as s:
        write_settings(s.config_home, sync_settings(s.xinetd_port, INetsynchro="1",
                                                    Synchart="3", sa_3="30.12.2000 08:00:00"))
        program = Program(s, args.app, args.recorder)
        program.wait_main_window()
        shown = time.time()
        (recorded, at), = watch_settings(program, 1, 80)
        check(57 <= at - shown <= 64, f"first setting {at - shown:.1f} s after start")
        check(abs(recorded - at) <= 2, f"recorded {recorded}, server time about {at}")
        time.sleep(5)
        check(len(program.clock_settings()) == 1,
              f"settings after the start-up one: {program.clock_settings()}")
        close_and_read(s, program)


def plausibility(args):
    """Replies 3 h + 10 s away either side are dropped, 3 h - 10 s either side are used."""
    offsets = [3 * 3600 + 10, -(3 * 3600 + 10), 3 * 3600 - 10, -(3 * 3600 - 10)]
    with Stage(args.workdir, with_xinetd=False) as s, TimeServer(offsets) as server:
        write_settings(s.config_home, sync_settings(server.port, INetsynchro="1", Synchart="0",
                                                    sa_0="30.12.2000 00:00:02"))
        program = Program(s, args.app, args.recorder)
        program.wait_main_window()
        wait_for("four exchanges", lambda: server.connections >= 4, 30)
        time.sleep(0.5)
        close_and_read(s, program)
        plausible = [value for i, value in enumerate(server.sent)
                     if abs(offsets[min(i, len(offsets) - 1)]) < 3 * 3600]
        recorded = [value for value, _ in program.clock_settings()]
        check(len(recorded) == len(plausible)
              and all(abs(r - p) <= 1 for r, p in zip(recorded, plausible)),
              f"recorded {recorded}, expected only the plausible replies {plausible} "
              f"of {server.sent}")


def tray(args):
    with Stage(args.workdir) as s:
        write_settings(s.config_home, sync_settings(s.xinetd_port))
        program = Program(s, args.app, args.recorder)
        program.wait_main_window()
        program.wait_tray_icon()

        menu = program.open_tray_menu()
        s.screenshot(os.path.join(args.artefacts, SCREENSHOT))
        program.choose(menu, TRAY_MENU.index("Datum Uhrzeit synchronisieren"), len(TRAY_MENU))
        (recorded, at), = watch_settings(program, 1, 15)
        check(abs(recorded - at) <= 2, f"recorded {recorded}, server time about {at}")

        hide_from_window_menu(program)
        check(program.tray_icon() is not None, "the tray icon went with the window")
        s.click(*program.wait_tray_icon().centre(), repeat=2)
        program.wait_main_window(10)

        hide_from_window_menu(program)
        menu = program.open_tray_menu()
        program.choose(menu, TRAY_MENU.index("Programm beenden"), len(TRAY_MENU))
        status = program.wait_exit(15)
        check(status == 0, f"exit status {status} after \"Programm beenden\"")
        stored = dict(read_settings(s.config_home))
        check(stored["Minimiert"] == "0", f"Minimiert after an end while hidden: {stored}")
        check(stored["Port"] == str(s.xinetd_port), f"the port was not kept: {stored}")


def hide_from_window_menu(program):
    menu = program.open_window_menu()
    x, y, width, height = menu.geometry
    program.stage.click(x + width // 2, y + height - 10)  # "Programm verstecken", the last item
    wait_for("the window to hide", lambda: program.find_main_window() is None, 10)
    check(program.running(), "the program ended when hidden")


def second_instance(args):
    with Stage(args.workdir) as s:
        first = Program(s, args.app, args.recorder, name="first")
        first.wait_main_window()
        first.wait_tray_icon()
        second = Program(s, args.app, args.recorder, name="second")
        status = second.wait_exit(5)
        check(status == 0, f"the second start ended with status {status}")
        check(second.recorder_loaded(), "the second start did not run under the recorder")
        time.sleep(1)
        check(first.running(), "the first instance ended")
        check(first.main_window_shown() is not None and first.tray_icon() is not None,
              "the first instance lost its window or tray icon")
        close_and_read(s, first)


def hidden_start(args):
    with Stage(args.workdir) as s:
        write_settings(s.config_home, {"Minimiert": "0"})
        program = Program(s, args.app, args.recorder)
        deadline, tray_seen = time.monotonic() + 20, None
        while tray_seen is None or time.monotonic() < tray_seen + 3:
            check(program.running(), f"the program ended:\n{program.output()[-2000:]}")
            check(program.find_main_window() is None, "the window showed at a hidden start")
            if tray_seen is None and program.tray_icon():
                tray_seen = time.monotonic()
            check(time.monotonic() < deadline, "no tray icon at a hidden start")
            time.sleep(0.05)
        s.click(*program.wait_tray_icon().centre(), repeat=2)
        program.wait_main_window(10)
        stored = dict(close_and_read(s, program))
        check(stored["Minimiert"] == "1", f"Minimiert after the way back: {stored}")


def late_tray(args):
    """Stored hidden, started before the notification area: shown until the area comes, then in
    the tray as chosen; shown again when the area goes away, the icon back when it returns."""
    with Stage(args.workdir, with_tray=False) as s:
        write_settings(s.config_home, {"Minimiert": "0"})
        program = Program(s, args.app, args.recorder)
        program.wait_main_window()
        time.sleep(2)
        check(program.find_main_window() is not None, "the window went without a tray")
        s._start_trayer()
        program.wait_tray_icon(10)
        wait_for("the window to go to the tray", lambda: program.find_main_window() is None, 5)
        stop_process(s.trayer)  # the panel crashes
        program.wait_main_window(5)
        s._start_trayer()
        program.wait_tray_icon(10)
        check(program.find_main_window() is not None, "the window went when the icon came back")
        stored = dict(close_and_read(s, program))
        check(stored["Minimiert"] == "0", f"Minimiert after the tray came and went: {stored}")


def sigterm(args):
    with Stage(args.workdir) as s:
        program = Program(s, args.app, args.recorder)
        program.wait_main_window()
        program.wait_tray_icon()
        hide_from_window_menu(program)
        check(not os.path.exists(settings_path(s.config_home)), "settings written before the end")
        program.proc.send_signal(signal.SIGTERM)
        status = program.wait_exit(15)
        check(status == 0, f"exit status {status} after SIGTERM")
        pairs = read_settings(s.config_home)
        check([key for key, _ in pairs] == SETTINGS_KEYS, f"keys after SIGTERM: {pairs}")
        check(dict(pairs)["Minimiert"] == "0", f"the hidden window was not stored: {pairs}")


def signal_during_startup_box(args):
    """SIGTERM or SIGHUP while the boxes of unreadable date-time texts are open (the window is
    still being created): the boxes close and the program ends within a second, saving."""
    with Stage(args.workdir) as s:
        for signum in (signal.SIGTERM, signal.SIGHUP):
            write_settings(s.config_home, {"Server": "127.0.0.1", "Offset": "gestern",
                                           "sa_2": "kaputt", "sa_4": "31.02.2024"})
            program = Program(s, args.app, args.recorder, name=f"talvanir-{signum.name}")
            wait_for("the first error box", program.dialogs, 15)
            sent = time.monotonic()
            program.proc.send_signal(signum)
            status = program.wait_exit(10)
            took = time.monotonic() - sent
            check(status == 0, f"exit status {status} after {signum.name}")
            check(took <= 1.0, f"the program ended {took:.2f} s after {signum.name}")
            print(f"{signum.name}: ended {took:.3f} s after the signal")
            stored = dict(read_settings(s.config_home))
            check(sorted(stored) == sorted(SETTINGS_KEYS), f"keys after {signum.name}: {stored}")
            check(stored["Server"] == "127.0.0.1", f"the server was not kept: {stored}")
            for key in ("Offset", "sa_2", "sa_4"):
                check(stored[key] == DEFAULTS[key], f"{key} after {signum.name}: {stored}")


def confirm(s, box):
    """Brings the box to the front and presses Return (its OK button)."""
    subprocess.run(["wmctrl", "-i", "-a", hex(box.wid)], env=s.env(), check=True)
    time.sleep(0.3)
    s.xdotool("key", "Return")


def no_place_for_the_lock(args):
    """Neither the runtime folder nor TMPDIR can hold the lock (both read-only, also for root):
    a box says so, and once it is confirmed the program ends, having shown no window and
    written nothing."""
    with Stage(args.workdir) as s:
        tmpdir = os.path.join(s.workdir, "tmp")
        os.makedirs(tmpdir)
        for folder in (s.runtime_dir, tmpdir):
            os.chmod(folder, 0o500)
        try:
            program = Program(s, args.app, args.recorder,
                              drop_caps=("sys_time", "dac_override", "dac_read_search"),
                              extra_env={"TMPDIR": tmpdir})
            box, = wait_for("the box", program.dialogs, 15)
            check(box.name == "Talvanir", f"the box's caption: {box.name!r}")
            check(program.find_main_window() is None, "a main window without the lock")
            confirm(s, box)
            status = program.wait_exit(15)
            check(status == 1, f"exit status {status} without the lock")
            check(not os.path.exists(settings_path(s.config_home)), "settings without the lock")
        finally:
            for folder in (s.runtime_dir, tmpdir):
                os.chmod(folder, 0o700)


def unwritable_config(args):
    """The config folder refuses writes (also for root: the DAC override is dropped)."""
    with Stage(args.workdir) as s:
        os.chmod(s.config_home, 0o500)
        try:
            refused_write(args, s)
        finally:
            os.chmod(s.config_home, 0o700)


def refused_write(args, s):
    program = Program(s, args.app, args.recorder,
                      drop_caps=("sys_time", "dac_override", "dac_read_search"))
    program.wait_main_window()
    s.wmctrl_close("Talvanir")
    boxes = wait_for("the error box", program.dialogs, 15)
    check(len(boxes) == 1, f"more than one box at once: {boxes}")
    box = boxes[0]
    check(box.name == "Talvanir", f"the error box's caption: {box.name!r}")
    check(program.running(), "the program ended before the error was confirmed")
    s.screenshot(os.path.join(args.artefacts, ERROR_BOX_SCREENSHOT))
    confirm(s, box)
    deadline = time.monotonic() + 15
    while program.running():
        check(time.monotonic() < deadline, "the program still runs after the error box")
        check(not [d for d in program.dialogs() if d.wid != box.wid],
              "a second error box after the first was confirmed")
        time.sleep(0.05)
    check(program.proc.returncode == 0, f"exit status {program.proc.returncode}")
    check(not os.path.exists(settings_path(s.config_home)), "a file in a read-only folder")


# --- waits that never hold the window --------------------------------------------------------

LOOKUP_LIMIT = 5  # seconds; the program's limits for the name lookup and the receive
RECEIVE_LIMIT = 3
ANSWER_LIMIT = 1  # the window answers a key within this, whatever it waits for
END_LIMIT = 1  # and ends within this when asked to while it waits


def check_ends_at_once(program, config, ask_to_end):
    """Asks the program to end while it waits; it must end within END_LIMIT and save."""
    start = time.monotonic()
    ask_to_end()
    status = program.wait_exit(10)
    took = time.monotonic() - start
    check(status == 0, f"exit status {status}")
    check(took <= END_LIMIT, f"it took {took:.2f} s to end while waiting")
    pairs = read_settings(config)
    check([key for key, _ in pairs] == SETTINGS_KEYS, f"settings after the end: {pairs}")
    return took


def silent_name_server(args):
    """The program's only name server never answers (its resolver would wait 30 s): the window
    answers a key within a second while the lookup waits, the lookup ends at its 5 s limit with
    "Server nicht gefunden", a trigger that comes meanwhile is dropped rather than queued, and
    SIGTERM during the next wait ends the program at once. Needs root, for port 53 and the
    program's private resolver files; skipped otherwise."""
    if os.geteuid() != 0:
        print("silent_name_server: skipped, needs root (a name server on port 53 and a mount "
              "namespace for the program's resolver files)")
        sys.exit(SKIPPED)
    with Stage(args.workdir, with_xinetd=False) as s, SilentNameServer(s.workdir) as dns:
        not_found = shown_text(s, args.app, args.recorder, "reference", sync_settings(
            37, Server="a" * 300, INetsynchro="1", Synchart="0", sa_0="30.12.2000 00:00:01"))
        config = os.path.join(s.workdir, "config-waits")
        os.makedirs(config, mode=0o700)
        # Every 3 s: the trigger 3 s after the first falls into its lookup.
        write_settings(config, sync_settings(37, Server="time.talvanir.test", INetsynchro="1",
                                             Synchart="0", sa_0="30.12.2000 00:00:03"))
        program = Program(s, args.app, args.recorder, config_home=config, wrapper=dns.wrapper())
        program.wait_main_window()
        before = program.panel_pixels(1)
        wait_for("the first query", program._alive(lambda: dns.queries), 15)
        start = dns.queries[0]
        answer = program.answer_time()
        check(answer <= ANSWER_LIMIT, f"the window answered a key after {answer:.2f} s")
        ended, pixels = panel_change(program, 1, before, LOOKUP_LIMIT + 5)
        waited = ended - start
        check(LOOKUP_LIMIT - 0.5 <= waited <= LOOKUP_LIMIT + 1,
              f"the lookup ended {waited:.2f} s after its query")
        time.sleep(0.3)
        check(program.panel_pixels(1) == not_found, "panel 1 does not show the text of a "
                                                    "server not found")
        wait_for("the next query", program._alive(lambda: len(dns.queries) >= 2), 10)
        gap = dns.queries[1] - start
        check(gap >= LOOKUP_LIMIT + 0.5,
              f"the next lookup came {gap:.2f} s after the first: a trigger was queued")
        took = check_ends_at_once(program, config,
                                  lambda: program.proc.send_signal(signal.SIGTERM))
        note_waits(args.artefacts, "silent_name_server", [
            f"key answered after {answer * 1000:.0f} ms while the lookup waited",
            f"lookup given up {waited:.2f} s after its query (limit {LOOKUP_LIMIT} s)",
            f"SIGTERM during the next lookup ended the program after {took * 1000:.0f} ms"])


def silent_time_server(args):
    """A time server that accepts and never sends: the window answers a key within a second
    while the receive waits, the receive ends at its 3 s limit with "Keinen Timeserver
    gefunden", a trigger that comes meanwhile is dropped, and the close box during the next wait
    ends the program at once."""
    with (Stage(args.workdir, with_xinetd=False) as s, TimeServer(silent=True) as silent,
          TimeServer(empty=True) as empty):
        no_time_server = shown_text(s, args.app, args.recorder, "reference", sync_settings(
            empty.port, INetsynchro="1", Synchart="0", sa_0="30.12.2000 00:00:01"))
        config = os.path.join(s.workdir, "config-waits")
        os.makedirs(config, mode=0o700)
        # Every 2 s: the trigger 2 s after the first falls into its receive.
        write_settings(config, sync_settings(silent.port, INetsynchro="1", Synchart="0",
                                             sa_0="30.12.2000 00:00:02"))
        program = Program(s, args.app, args.recorder, config_home=config)
        program.wait_main_window()
        wait_for("the first connection", program._alive(lambda: silent.accepted_at), 15)
        start = silent.accepted_at[0]
        answer = program.answer_time()
        check(answer <= ANSWER_LIMIT, f"the window answered a key after {answer:.2f} s")
        wait_for("the end of the first receive", program._alive(lambda: silent.closed_at),
                 RECEIVE_LIMIT + 5)
        waited = silent.closed_at[0] - start
        check(RECEIVE_LIMIT - 0.5 <= waited <= RECEIVE_LIMIT + 1,
              f"the receive ended {waited:.2f} s after the connection")
        wait_for("panel 1 to show the text of no time server",
                 program._alive(lambda: program.panel_pixels(1) == no_time_server), 2)
        wait_for("the next connection", program._alive(lambda: len(silent.accepted_at) >= 2), 10)
        gap = silent.accepted_at[1] - start
        check(gap >= RECEIVE_LIMIT + 0.5,
              f"the next exchange came {gap:.2f} s after the first: a trigger was queued")
        took = check_ends_at_once(program, config, lambda: s.wmctrl_close("Talvanir"))
        note_waits(args.artefacts, "silent_time_server", [
            f"key answered after {answer * 1000:.0f} ms while the receive waited",
            f"receive given up {waited:.2f} s after the connection (limit {RECEIVE_LIMIT} s)",
            f"the close box during the next receive ended the program after {took * 1000:.0f} "
            "ms"])


# Every case with its time limit in seconds; ctest registers one test per entry (--list).
CASES = {
    "first_start": (first_start, 60),
    "interval_sync_utc": (lambda args: interval_sync(args, "UTC"), 150),
    "interval_sync_berlin": (lambda args: interval_sync(args, "Europe/Berlin"), 150),
    # Far from UTC, with a quarter-hour offset: a server of universal time is taken as such.
    "interval_sync_kathmandu": (lambda args: interval_sync(
        args, "Asia/Kathmandu", ((1, 0, 0), (0, 1, 90))), 150),
    "startup_sync": (startup_sync, 150),
    "plausibility": (plausibility, 90),
    "tray": (tray, 90),
    "second_instance": (second_instance, 60),
    "hidden_start": (hidden_start, 60),
    "late_tray": (late_tray, 90),
    "sigterm": (sigterm, 60),
    "signal_during_startup_box": (signal_during_startup_box, 60),
    "unwritable_config": (unwritable_config, 60),
    "no_place_for_the_lock": (no_place_for_the_lock, 60),
    "silent_name_server": (silent_name_server, 90),
    "silent_time_server": (silent_time_server, 90),
}


def show_logs(workdir):
    for path in sorted(glob.glob(os.path.join(workdir, "*.log"))
                       + glob.glob(os.path.join(workdir, "*.clock"))):
        with open(path, errors="replace") as f:
            tail = f.read()[-3000:]
        if tail.strip():
            print(f"--- {os.path.basename(path)} ---\n{tail}", file=sys.stderr)


def main():
    if sys.argv[1:] == ["--list"]:
        for name, (_, timeout) in CASES.items():
            print(name, timeout)
        return
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.workdir = os.path.abspath(os.path.join(args.workdir, args.case))
    # A test runner's time-out or an interrupt still stops the stage's processes.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"stopped by signal {signum}"))
    try:
        CASES[args.case][0](args)
    except BaseException:
        show_logs(args.workdir)
        raise
    print(f"{args.case}: passed")


if __name__ == "__main__":
    main()
