#!/usr/bin/env python3
"""The README's picture: the real program on the end-to-end stage (Xvfb, openbox, trayer) at its
first start, with the tray menu open, captured as a PNG. Clock-safe as in the tests: no right to
set the clock, the clock-recording preload library in place, no system bus to reach timedated.

    screenshot.py --build <build folder> --out <file.png>
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import xwindows  # noqa: E402
from stage import Program, Stage  # noqa: E402

# Room for the window, moved to the top left, and beside it the menu above the tray icon in the
# bottom right corner.
SCREEN = "640x320x24"
# The bare X screen is black; the picture gets a calm desktop colour instead.
DESKTOP = "#4a6072"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    app = os.path.abspath(os.path.join(args.build, "talvanir"))
    recorder = os.path.abspath(os.path.join(args.build, "tests", "support", "libclockrecorder.so"))
    with tempfile.TemporaryDirectory(prefix="talvanir-screenshot-") as workdir:
        stage_dir = os.path.join(workdir, "stage")
        with Stage(stage_dir, screen=SCREEN, with_xinetd=False) as s:
            no_bus = "unix:path=" + os.path.join(stage_dir, "no-system-bus")
            program = Program(s, app, recorder, extra_env={"DBUS_SYSTEM_BUS_ADDRESS": no_bus})
            window = program.wait_main_window()
            with xwindows.Display(s.display) as dpy:
                left, _, top, _ = dpy.cardinals(window.wid, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
            s.xdotool("windowmove", "--sync", window.wid, 12 + left, 12 + top)
            program.open_tray_menu()
            raw = os.path.join(workdir, "screen.png")
            s.screenshot(raw)
            if program.clock_settings():
                raise SystemExit("the program asked to set the clock")
        # No time stamps or other metadata in the file: it is kept in the repository.
        subprocess.run(["convert", raw, "-fill", DESKTOP, "-draw", "color 0,0 floodfill", "-strip",
                        "-define", "png:exclude-chunks=date,time", args.out], check=True)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
