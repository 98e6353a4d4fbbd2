"""The stage on which the real program runs in its tests and its benchmark: a private X server
(Xvfb, ready when it writes its display number to -displayfd), openbox (ready when the root window
has _NET_SUPPORTING_WM_CHECK and a probe window of ours is taken on), trayer as notification area
(ready when _NET_SYSTEM_TRAY_S0 has an owner), xinetd's built-in RFC 868 time service on a free
loopback port (ready when our own xinetd listens there), and private runtime, config and home
folders. No D-Bus session. Every process started here is stopped by its process id when the stage
ends, whatever the outcome. Servers of the tests' own: Time Protocol servers that answer, close at
once or never answer, and a name server that never answers, which the program is given as its
only one.

The program itself always runs clock-safe: without CAP_SYS_TIME (setpriv) and with the project's
clock-recording preload library, whose "loaded <pid>" marker is checked before any recorded
clock setting is trusted.
"""

import ctypes
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

import xwindows

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xinetd_time  # noqa: E402
from xinetd_time import stop_process  # noqa: E402,F401

# Seconds from 1900-01-01 (the Time Protocol's epoch) to 1970-01-01 (RFC 868).
TIME_PROTOCOL_EPOCH_OFFSET = 2208988800

SETTINGS_FILE = "Talvanir Quorvel.ini"
SETTINGS_KEYS = ["Server", "Port", "INetsynchro", "UTC", "WST", "Offset", "Minimiert", "Synchart",
                 "sa_0", "sa_1", "sa_2", "sa_3", "sa_3_1", "sa_3_2", "sa_3_3", "sa_3_4", "sa_3_5",
                 "sa_3_6", "sa_3_7", "sa_4", "sa_4_T"]


class StageError(RuntimeError):
    pass


def wait_for(what, predicate, timeout, interval=0.05):
    """Polls predicate until it returns something true and returns that; StageError naming
    `what` when the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise StageError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Stage:
    """X server, window manager, notification area and time server for one test."""

    def __init__(self, workdir, screen="1024x768x24", with_tray=True, with_xinetd=True):
        self.workdir = os.path.abspath(workdir)
        self.screen = screen
        self.with_tray = with_tray
        self.with_xinetd = with_xinetd
        self.processes = []  # (name, Popen), in start order
        self.display = None
        self.xinetd_port = None
        self.trayer = None

    # --- start and stop -------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if os.path.exists(self.workdir):
            shutil.rmtree(self.workdir)
        self.home = self._private_dir("home")
        self.runtime_dir = self._private_dir("runtime")
        self.config_home = self._private_dir("config")
        self._start_xvfb()
        self._start_openbox()
        if self.with_tray:
            self._start_trayer()
        if self.with_xinetd:
            self._start_xinetd()

    def stop(self):
        """Stops every process of the stage and of the tests, newest first, by process id."""
        for name, proc in reversed(self.processes):
            stop_process(proc)
        self.processes.clear()

    def _private_dir(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path, mode=0o700)
        os.chmod(path, 0o700)
        return path

    def spawn(self, name, argv, env=None, **kwargs):
        """Starts a process whose output goes to <workdir>/<name>.log and which the stage
        stops when it ends."""
        log = open(os.path.join(self.workdir, f"{name}.log"), "ab")
        try:
            proc = subprocess.Popen(argv, env=env if env is not None else self.env(),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, **kwargs)
        finally:
            log.close()
        self.processes.append((name, proc))
        return proc

    def env(self, **overrides):
        """The environment of everything on the stage: this display, private folders, no
        D-Bus session, the C locale. Overrides of None remove a variable."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "XDG_", "LC_", "QT_", "WAYLAND"))}
        env.update({"DISPLAY": self.display or "", "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime_dir, "XDG_CONFIG_HOME": self.config_home,
                    "LC_ALL": "C", "LANG": "C", "QT_QPA_PLATFORM": "xcb"})
        for key, value in overrides.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            proc = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                       self.screen, "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            text = b""
            deadline = time.monotonic() + 20
            while not text.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or proc.poll() is not None:
                    raise StageError("Xvfb did not report a display number")
                ready, _, _ = select.select([read_end], [], [], remaining)
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        raise StageError("Xvfb closed -displayfd without a display number")
                    text += chunk
            self.display = ":" + text.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_openbox(self):
        self.spawn("openbox", ["openbox"])

        def managed():
            with xwindows.Display(self.display) as dpy:
                return dpy.cardinals(dpy.root, "_NET_SUPPORTING_WM_CHECK")
        wait_for("openbox to manage the screen", managed, 20)
        probe_window_manager(self.display)

    def _start_trayer(self):
        self.trayer = self.spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                                            "--widthtype", "request", "--height", "32",
                                            "--SetDockType", "true", "--transparent", "false"])
        wait_for("trayer to own _NET_SYSTEM_TRAY_S0",
                 lambda: self.selection_owner("_NET_SYSTEM_TRAY_S0"), 20)

    def _start_xinetd(self):
        try:
            _, self.xinetd_port = xinetd_time.start(
                self.workdir, lambda argv: self.spawn("xinetd", argv))
        except xinetd_time.XinetdError as error:
            raise StageError(str(error)) from error

    # --- looking at the screen ----------------------------------------------------------

    def selection_owner(self, name):
        with xwindows.Display(self.display) as dpy:
            return dpy.selection_owner(name)

    def windows(self):
        with xwindows.Display(self.display) as dpy:
            return dpy.windows()

    def tray_tops(self, windows):
        """Top-level windows that hold the notification area."""
        return {w.top for w in windows if self.trayer and w.pid == self.trayer.pid}

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       check=True, env=self.env(), timeout=30)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], check=True, env=self.env(),
                       timeout=30)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.1)  # let the pointer's enter and motion reach the window first
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def wmctrl_close(self, title):
        """Closes a window as a window manager does (WM_DELETE_WINDOW)."""
        subprocess.run(["wmctrl", "-c", title], check=True, env=self.env(), timeout=30)


def probe_window_manager(display, timeout=10):
    """Waits until the window manager takes on windows: a small probe window is listed in
    _NET_CLIENT_LIST and mapped. openbox owns the screen before its start-up is over and can
    leave a window mapped in that time unmanaged until some later event reaches it (a stale
    system font cache, which lengthens the start-up, made that the rule), so the probe is
    mapped again every half second; when it is never taken on, the stage fails here at once."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_ulong]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise StageError(f"cannot open X display {display} for the window manager probe")
    try:
        probe = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 32, 32, 0, 0, 0)

        def taken_on():
            with xwindows.Display(display) as view:
                return any(wid == probe and viewable for wid, _, _, viewable in view.clients())
        deadline = time.monotonic() + timeout
        while True:
            x11.XMapWindow(dpy, probe)
            x11.XSync(dpy, 0)
            try:
                wait_for("the probe window", taken_on, 0.5)
                break
            except StageError:
                if time.monotonic() >= deadline:
                    raise StageError(f"the window manager owns the screen but takes on no "
                                     f"window: a probe window, mapped every half second, stayed "
                                     f"out of _NET_CLIENT_LIST for {timeout} s, so no window of "
                                     f"the program would be shown") from None
        x11.XDestroyWindow(dpy, probe)
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


# --- the program under test ------------------------------------------------------------------

class Program:
    """One run of the real program on a stage, clock-safe: CAP_SYS_TIME dropped and clock
    settings recorded by the preload library into <workdir>/<name>.clock. `extra_env` adds to
    (or, with None values, removes from) the stage's environment; `wrapper` is a command that
    runs the rest of the command line in its own process (exec), such as a name server's."""

    def __init__(self, stage, app, recorder, name="talvanir", tz="UTC", config_home=None,
                 drop_caps=("sys_time",), extra_env=None, wrapper=()):
        if not os.path.isabs(recorder) or not os.path.isfile(recorder):
            raise StageError(f"the clock recorder must be an existing absolute path: {recorder}")
        self.stage = stage
        self.name = name
        self.clock_log = os.path.join(stage.workdir, f"{name}.clock")
        caps = ",".join("-" + cap for cap in drop_caps)
        env = stage.env(CLOCKRECORDER_LOG=self.clock_log, TZ=tz,
                        XDG_CONFIG_HOME=config_home or stage.config_home, **(extra_env or {}))
        # The preload is given to the program alone, not to setpriv before it (same pid).
        self.proc = stage.spawn(name, [*wrapper, "setpriv", f"--bounding-set={caps}",
                                       f"--inh-caps={caps}", "--", "env", f"LD_PRELOAD={recorder}",
                                       app], env=env)
        self.pid = self.proc.pid
        self.main_window = None

    # --- the clock recorder ---

    def _clock_lines(self):
        try:
            with open(self.clock_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def recorder_loaded(self):
        return f"loaded {self.pid}" in self._clock_lines()

    def clock_settings(self):
        """The clock settings this process asked for, as (seconds since 1970, clock id); fails
        unless the recorder announced itself in this very process first."""
        lines = self._clock_lines()
        marker = f"loaded {self.pid}"
        if marker not in lines:
            raise AssertionError(f"the clock recorder did not load in process {self.pid}; "
                                 f"recorded: {lines!r}")
        settings = []
        for line in lines[lines.index(marker) + 1:]:
            fields = line.split()
            if fields[0] == "clock_settime":
                settings.append((int(fields[2]) + int(fields[3]) / 1e9, int(fields[1])))
            elif fields[0] == "settimeofday":
                settings.append((int(fields[1]) + int(fields[2]) / 1e6, 0))
        return settings

    # --- the process ---

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise StageError(f"{self.name} still runs {timeout} s later") from None

    def stop(self):
        stop_process(self.proc)

    def output(self):
        try:
            with open(os.path.join(self.stage.workdir, f"{self.name}.log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # --- its windows ---

    def own_windows(self):
        windows = self.stage.windows()
        return windows, [w for w in windows if w.pid == self.pid]

    def find_main_window(self):
        windows, own = self.own_windows()
        tray = self.stage.tray_tops(windows)
        for w in own:
            if (w.viewable and w.name == "Talvanir" and not w.override_redirect
                    and w.top not in tray and "_NET_WM_WINDOW_TYPE_DIALOG" not in w.types):
                return w
        return None

    def main_window_shown(self):
        """The main window when it is on the screen (the one first seen, once known)."""
        w = self.find_main_window()
        if w and self.main_window is None:
            self.main_window = w.wid
        return w if w and w.wid == self.main_window else None

    def tray_icon(self):
        windows, own = self.own_windows()
        tray = self.stage.tray_tops(windows)
        icons = [w for w in own if w.top in tray and w.viewable and w.geometry[2] > 1]
        return icons[0] if icons else None

    def popup_menu(self):
        """An open pop-up menu: Qt maps menus as override-redirect windows."""
        windows, own = self.own_windows()
        tray = self.stage.tray_tops(windows)
        for w in own:
            if (w.viewable and w.top not in tray and "_NET_WM_WINDOW_TYPE_TOOLTIP" not in w.types
                    and (w.override_redirect or "_NET_WM_WINDOW_TYPE_POPUP_MENU" in w.types)):
                return w
        return None

    def dialogs(self):
        _, own = self.own_windows()
        return [w for w in own if w.viewable and "_NET_WM_WINDOW_TYPE_DIALOG" in w.types]

    def wait_main_window(self, timeout=20):
        return wait_for("the main window \"Talvanir\"", self._alive(self.main_window_shown),
                        timeout)

    def wait_tray_icon(self, timeout=20):
        return wait_for("the tray icon", self._alive(self.tray_icon), timeout)

    def _alive(self, look):
        def check():
            if not self.running():
                raise StageError(f"{self.name} ended with status {self.proc.returncode}:\n"
                                 + self.output()[-2000:])
            return look()
        return check

    def open_tray_menu(self):
        icon = self.wait_tray_icon()
        self.stage.click(*icon.centre(), button=3)
        return wait_for("the tray menu", self._alive(self.popup_menu), 10)

    def open_window_menu(self):
        """The window's own menu, by a right click on the clock face."""
        window = self.wait_main_window()
        x, y, _, _ = window.geometry
        self.stage.click(x + 40, y + 60, button=3)
        return wait_for("the window's menu", self._alive(self.popup_menu), 10)

    def answer_time(self, limit=5):
        """Seconds from a key press on the main window (F1) to its answer (the About box on the
        screen); the box is closed again with Escape. Fails when there is no answer in `limit`."""
        window = self.wait_main_window()
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.wid)],
                       env=self.stage.env(), check=True, timeout=30)
        start = time.monotonic()
        self.stage.xdotool("key", "F1")
        wait_for("the About box after F1", self._alive(self.dialogs), limit, interval=0.01)
        answered = time.monotonic() - start
        self.stage.xdotool("key", "Escape")
        wait_for("the About box to close", self._alive(lambda: not self.dialogs()), limit,
                 interval=0.01)
        return answered

    def panel_pixels(self, panel):
        """The pixels inside a status panel of the main window (0, 1 or 2) as it is on the
        screen, to tell the texts shown apart."""
        x, y, _, _ = self.wait_main_window().geometry
        left, width = PANEL_INTERIORS[panel]
        return subprocess.run(
            ["import", "-display", self.stage.display, "-window", "root", "-crop",
             f"{width}x{STATUS_TEXT_HEIGHT}+{x + left}+{y + STATUS_TEXT_TOP}", "+repage",
             "-depth", "8", "rgb:-"],
            check=True, env=self.stage.env(), timeout=30, stdout=subprocess.PIPE).stdout

    def choose(self, menu, index, count):
        """Clicks item `index` of a menu whose `count` items are all of one height."""
        x, y, width, height = menu.geometry
        self.stage.click(x + width // 2, y + int((index + 0.5) * height / count))
        wait_for("the menu to close", lambda: not self.running() or not self.popup_menu(), 10)


# Items of the tray menu, top to bottom.
TRAY_MENU = ["Über Talvanir", "Einstellungen", "Wiederherstellen",
             "Datum Uhrzeit synchronisieren", "Programm beenden"]

# Where the status panels' texts lie in the main window (the caption strip of 18 pixels, then
# the status bar at 112 in the client area; panels 0 and 1 a quarter of the width each): a band
# inside each panel, clear of its frame.
STATUS_TEXT_TOP = 18 + 112 + 3
STATUS_TEXT_HEIGHT = 15
PANEL_INTERIORS = {0: (3, 80), 1: (92, 80), 2: (180, 160)}


# --- settings file ---------------------------------------------------------------------------

def settings_path(config_home):
    return os.path.join(config_home, SETTINGS_FILE)


def write_settings(config_home, values):
    """A settings file with the given keys of [Setup], in the program's key order."""
    unknown = set(values) - set(SETTINGS_KEYS)
    if unknown:
        raise ValueError(f"unknown settings keys {unknown}")
    lines = ["[Setup]"] + [f"{key}={values[key]}" for key in SETTINGS_KEYS if key in values]
    with open(settings_path(config_home), "w", encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")


def read_settings(config_home):
    """The (key, value) pairs of [Setup] in file order."""
    pairs, in_setup = [], False
    with open(settings_path(config_home), encoding="utf-8") as f:
        for raw in f.read().splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                in_setup = line[1:-1].strip().lower() == "setup"
            elif in_setup and "=" in line:
                key, value = line.split("=", 1)
                pairs.append((key.strip(), value.strip()))
    return pairs


# --- Time Protocol servers of our own --------------------------------------------------------

class ServerThread:
    """A server of the tests' own that serves in a thread while the `with` block runs: the
    subclass makes self._stop, self._thread (target self._serve) and its socket, and closes them
    in _close()."""

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)
        self._close()


class TimeServer(ServerThread):
    """A Time Protocol server on a free loopback port, in a thread of the test. Each connection
    is answered with now + the next of `offsets` (seconds; the last one repeats), closed at once
    without data when `empty`, or never answered at all when `silent`. `sent` keeps (unix seconds
    sent) per answered connection; `accepted_at` the monotonic time of each connection and
    `closed_at` that of each silent one's end by the client."""

    def __init__(self, offsets=(0,), silent=False, empty=False):
        self.offsets = list(offsets)
        self.silent = silent
        self.empty = empty
        self.sent = []
        self.connections = 0
        self.accepted_at = []
        self.closed_at = []
        self._held = []
        self._stop = threading.Event()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def _close(self):
        self._listener.close()
        for conn in self._held:
            conn.close()

    def _serve(self):
        watched = []  # silent connections that the client has not ended yet
        while not self._stop.is_set():
            ready, _, _ = select.select([self._listener, *watched], [], [], 0.1)
            for conn in [c for c in ready if c is not self._listener]:
                try:
                    ended = not conn.recv(16)
                except OSError:
                    ended = True
                if ended:
                    self.closed_at.append(time.monotonic())
                    watched.remove(conn)
            if self._listener not in ready:
                continue
            conn, _ = self._listener.accept()
            self.accepted_at.append(time.monotonic())
            index = self.connections
            self.connections += 1
            if self.silent:
                self._held.append(conn)
                watched.append(conn)
                continue
            if self.empty:
                conn.close()
                continue
            offset = self.offsets[min(index, len(self.offsets) - 1)]
            value = int(time.time()) + offset
            try:
                conn.sendall(struct.pack(">I", (value + TIME_PROTOCOL_EPOCH_OFFSET) & 0xFFFFFFFF))
                self.sent.append(value)
            finally:
                conn.close()


def query_time_server(port, timeout=5):
    """One Time Protocol exchange of our own: the server's time as unix seconds."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as conn:
        data = b""
        while len(data) < 4:
            chunk = conn.recv(4 - len(data))
            if not chunk:
                break
            data += chunk
    if len(data) != 4:
        raise StageError(f"the time server on port {port} answered {data!r}")
    return struct.unpack(">I", data)[0] - TIME_PROTOCOL_EPOCH_OFFSET


class SilentNameServer(ServerThread):
    """A name server on a loopback address of its own (port 53) that reads every query and never
    answers, with the resolver files that make it the only one, its resolver waiting 30 s. The
    program gets them in a mount namespace of its own (unshare, as root), so nothing outside the
    test sees them. `queries` keeps the monotonic time of each query."""

    def __init__(self, workdir):
        self.queries = []
        self._stop = threading.Event()
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(20):
            self.address = f"127.53.{random.randint(1, 254)}.{random.randint(1, 254)}"
            try:
                self._socket.bind((self.address, 53))
                break
            except OSError as error:
                last_error = error
        else:
            self._socket.close()
            raise StageError(f"no loopback address for a name server on port 53: {last_error}")
        self.resolv_conf = os.path.join(workdir, "resolv.conf")
        with open(self.resolv_conf, "w") as f:
            f.write(f"nameserver {self.address}\noptions timeout:30 attempts:1\n")
        self.nsswitch_conf = os.path.join(workdir, "nsswitch.conf")
        with open(self.nsswitch_conf, "w") as f:
            f.write("passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n")
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def _close(self):
        self._socket.close()

    def wrapper(self):
        """The command that runs the rest of a command line with these resolver files."""
        script = ('mount --bind "$0" /etc/resolv.conf && mount --bind "$1" /etc/nsswitch.conf '
                  '&& shift && exec "$@"')
        return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script,
                self.resolv_conf, self.nsswitch_conf]

    def _serve(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self._socket], [], [], 0.1)
            if ready:
                self._socket.recvfrom(4096)
                self.queries.append(time.monotonic())


# --- what the window shows while and after it waits ------------------------------------------

def panel_change(program, panel, before, timeout):
    """Waits until a status panel shows other pixels than `before`; gives (the monotonic time
    at which the change was seen, the new pixels)."""
    deadline = time.monotonic() + timeout
    while True:
        if not program.running():
            raise StageError(f"{program.name} ended:\n{program.output()[-2000:]}")
        pixels = program.panel_pixels(panel)
        seen = time.monotonic()  # at most the time of one look after the change
        if pixels != before:
            return seen, pixels
        if seen >= deadline:
            raise StageError(f"panel {panel} did not change within {timeout} s")
        time.sleep(0.05)


def shown_text(stage, app, recorder, name, settings, panel=1, **options):
    """The pixels of a status panel once a run of the program with these settings (which start
    a synchronisation at once) shows a text there that stays: the reference that tells a panel's
    text apart. The run (a Program with `options`) ends afterwards."""
    config = os.path.join(stage.workdir, f"config-{name}")
    os.makedirs(config, mode=0o700)
    write_settings(config, settings)
    program = Program(stage, app, recorder, name=name, config_home=config, **options)
    program.wait_main_window()
    looks = []

    def steady_text():
        looks.append(program.panel_pixels(panel))
        time.sleep(0.2)
        return len(looks) > 1 and looks[-1] == looks[-2] and shows_text(looks[-1])
    wait_for(f"a text in panel {panel} of {name}", program._alive(steady_text), 15)
    program.stop()
    return looks[-1]


def shows_text(pixels):
    """Whether a panel's pixels show anything but its background."""
    return len({pixels[i:i + 3] for i in range(0, len(pixels), 3)}) > 1


def note_waits(artefacts, case, lines):
    """Prints what a case measured and keeps it in <artefacts>/e2e-waits-<case>.txt."""
    text = "".join(f"{case}: {line}\n" for line in lines)
    print(text, end="")
    with open(os.path.join(artefacts, f"e2e-waits-{case}.txt"), "w") as f:
        f.write(text)
