"""A small read-only view of an X display through libX11 (ctypes): selection owners, the window
tree, window properties and on-screen geometry. Enough to tell when a window manager or a
notification area is ready and where the program under test has put its windows; command-line
tools such as xprop cannot show selection owners.
"""

import ctypes
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

_lib = ctypes.CDLL("libX11.so.6")

Window = c_ulong
Atom = c_ulong

_lib.XOpenDisplay.argtypes = [c_char_p]
_lib.XOpenDisplay.restype = c_void_p
_lib.XCloseDisplay.argtypes = [c_void_p]
_lib.XDefaultRootWindow.argtypes = [c_void_p]
_lib.XDefaultRootWindow.restype = Window
_lib.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
_lib.XInternAtom.restype = Atom
_lib.XGetSelectionOwner.argtypes = [c_void_p, Atom]
_lib.XGetSelectionOwner.restype = Window
_lib.XQueryTree.argtypes = [c_void_p, Window, POINTER(Window), POINTER(Window),
                            POINTER(POINTER(Window)), POINTER(c_uint)]
_lib.XQueryTree.restype = c_int
_lib.XFree.argtypes = [c_void_p]
_lib.XGetWindowProperty.argtypes = [c_void_p, Window, Atom, c_long, c_long, c_int, Atom,
                                    POINTER(Atom), POINTER(c_int), POINTER(c_ulong),
                                    POINTER(c_ulong), POINTER(c_void_p)]
_lib.XGetWindowProperty.restype = c_int
_lib.XTranslateCoordinates.argtypes = [c_void_p, Window, Window, c_int, c_int, POINTER(c_int),
                                       POINTER(c_int), POINTER(Window)]
_lib.XTranslateCoordinates.restype = c_int
_lib.XSync.argtypes = [c_void_p, c_int]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int),
                ("border_width", c_int), ("depth", c_int), ("visual", c_void_p),
                ("root", Window), ("class_", c_int), ("bit_gravity", c_int),
                ("win_gravity", c_int), ("backing_store", c_int), ("backing_planes", c_ulong),
                ("backing_pixel", c_ulong), ("save_under", c_int), ("colormap", c_ulong),
                ("map_installed", c_int), ("map_state", c_int), ("all_event_masks", c_long),
                ("your_event_mask", c_long), ("do_not_propagate_mask", c_long),
                ("override_redirect", c_int), ("screen", c_void_p)]


_lib.XGetWindowAttributes.argtypes = [c_void_p, Window, POINTER(_WindowAttributes)]
_lib.XGetWindowAttributes.restype = c_int

# Windows vanish while we look at them; the default handler would end this process on the
# resulting BadWindow, so errors are ignored and the calls' results tell what happened.
_ERROR_HANDLER = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p)(lambda display, event: 0)
_lib.XSetErrorHandler.argtypes = [c_void_p]
_lib.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, c_void_p))

IS_VIEWABLE = 2  # map_state of a mapped window whose ancestors are all mapped


class WindowInfo:
    """What one look at the tree found about a window."""

    def __init__(self, wid, parent, top, pid, name, viewable, override_redirect, types,
                 geometry):
        self.wid = wid
        self.parent = parent
        self.top = top  # the child of the root window that holds it
        self.pid = pid
        self.name = name
        self.viewable = viewable
        self.override_redirect = override_redirect
        self.types = types  # names of its _NET_WM_WINDOW_TYPE atoms
        self.geometry = geometry  # (x, y, width, height) on the screen

    def centre(self):
        x, y, w, h = self.geometry
        return x + w // 2, y + h // 2

    def __repr__(self):
        return (f"<window 0x{self.wid:x} pid={self.pid} name={self.name!r} "
                f"viewable={self.viewable} types={self.types} geometry={self.geometry}>")


class Display:
    def __init__(self, name):
        self._dpy = _lib.XOpenDisplay(name.encode())
        if not self._dpy:
            raise OSError(f"cannot open X display {name}")
        self.root = _lib.XDefaultRootWindow(self._dpy)
        self._atoms = {}
        self._atom_names = {}

    def close(self):
        if self._dpy:
            _lib.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def atom(self, name):
        if name not in self._atoms:
            value = _lib.XInternAtom(self._dpy, name.encode(), 0)
            self._atoms[name] = value
            self._atom_names[value] = name
        return self._atoms[name]

    def selection_owner(self, name):
        """The window that owns the named selection, 0 when none does."""
        return _lib.XGetSelectionOwner(self._dpy, self.atom(name))

    def _property(self, wid, name, kind):
        actual_type, actual_format = Atom(), c_int()
        count, after, data = c_ulong(), c_ulong(), c_void_p()
        status = _lib.XGetWindowProperty(self._dpy, wid, self.atom(name), 0, 1024, 0, 0,
                                         byref(actual_type), byref(actual_format), byref(count),
                                         byref(after), byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual_format.value == 32:  # delivered as C longs whatever the word size
                return list(ctypes.cast(data, POINTER(c_ulong))[:count.value])
            if actual_format.value == 8:
                raw = ctypes.string_at(data, count.value)
                return raw.decode("utf-8", "replace") if kind == "text" else raw
            return None
        finally:
            _lib.XFree(data)

    def cardinals(self, wid, name):
        return self._property(wid, name, "cardinal") or []

    def text(self, wid, name):
        value = self._property(wid, name, "text")
        return value if isinstance(value, str) else None

    def atom_names(self, wid, name):
        return [self._name_of(a) for a in self.cardinals(wid, name)]

    def _name_of(self, value):
        if value not in self._atom_names:
            self._atom_names[value] = _atom_name(self._dpy, value)
        return self._atom_names[value]

    def children(self, wid):
        root, parent = Window(), Window()
        kids, count = POINTER(Window)(), c_uint()
        if not _lib.XQueryTree(self._dpy, wid, byref(root), byref(parent), byref(kids),
                               byref(count)):
            return []
        try:
            return [kids[i] for i in range(count.value)]
        finally:
            if kids:
                _lib.XFree(kids)

    def attributes(self, wid):
        attrs = _WindowAttributes()
        if not _lib.XGetWindowAttributes(self._dpy, wid, byref(attrs)):
            return None
        return attrs

    def geometry(self, wid, attrs):
        x, y, child = c_int(), c_int(), Window()
        _lib.XTranslateCoordinates(self._dpy, wid, self.root, 0, 0, byref(x), byref(y),
                                   byref(child))
        return (x.value, y.value, attrs.width, attrs.height)

    def clients(self):
        """The window manager's client windows (_NET_CLIENT_LIST) as (window, pid, name,
        viewable): one cheap look, for timing how soon a window appears."""
        found = []
        for wid in self.cardinals(self.root, "_NET_CLIENT_LIST"):
            attrs = self.attributes(wid)
            if attrs is None:
                continue
            pids = self.cardinals(wid, "_NET_WM_PID")
            name = self.text(wid, "_NET_WM_NAME") or self.text(wid, "WM_NAME")
            found.append((wid, pids[0] if pids else None, name, attrs.map_state == IS_VIEWABLE))
        return found

    def windows(self):
        """Every window below the root, depth first, with its top-level ancestor."""
        _lib.XSync(self._dpy, 0)
        found = []

        def walk(wid, parent, top):
            attrs = self.attributes(wid)
            if attrs is None:
                return
            pids = self.cardinals(wid, "_NET_WM_PID")
            name = self.text(wid, "_NET_WM_NAME") or self.text(wid, "WM_NAME")
            found.append(WindowInfo(wid, parent, top, pids[0] if pids else None, name,
                                    attrs.map_state == IS_VIEWABLE,
                                    bool(attrs.override_redirect),
                                    self.atom_names(wid, "_NET_WM_WINDOW_TYPE"),
                                    self.geometry(wid, attrs)))
            for kid in self.children(wid):
                walk(kid, wid, top)

        for top in self.children(self.root):
            walk(top, self.root, top)
        return found


_lib.XGetAtomName.argtypes = [c_void_p, Atom]
_lib.XGetAtomName.restype = c_void_p


def _atom_name(dpy, value):
    raw = _lib.XGetAtomName(dpy, value)
    if not raw:
        return str(value)
    try:
        return ctypes.string_at(raw).decode()
    finally:
        _lib.XFree(raw)
