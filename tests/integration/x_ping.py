"""Waits until an X client has handled every event sent to it so far, by the window manager's
ping (_NET_WM_PING): the client answers the ping when it reaches it in its event queue, so the
keys xdotool sent before are handled by then. GTK and Qt answer it for their top-level windows."""

import ctypes
import ctypes.util
import select
import time

_ClientMessage = 33
_StructureNotifyMask = 1 << 17
_SubstructureNotifyMask = 1 << 19


class _ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_xlib = None


def _lib():
    global _xlib
    if _xlib is None:
        xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.POINTER(_XEvent)]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        _xlib = xlib
    return _xlib


def wait_handled(xid: int, timeout: float = 30.0) -> None:
    """Pings the window and waits for its answer; raises AssertionError when none comes."""
    xlib = _lib()
    display = xlib.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        root = xlib.XDefaultRootWindow(display)
        protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        ping = xlib.XInternAtom(display, b"_NET_WM_PING", 0)
        # The answer goes to the root window, where the window manager and this listener see it:
        # GTK sends it for substructure notification, Qt for structure notification.
        xlib.XSelectInput(display, root, _StructureNotifyMask | _SubstructureNotifyMask)
        token = time.monotonic_ns() & 0x7FFFFFFF
        event = _XEvent()
        event.xclient.type = _ClientMessage
        event.xclient.window = xid
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = ping
        event.xclient.data[1] = token  # the timestamp field: tells this ping's answer apart
        event.xclient.data[2] = xid
        xlib.XSendEvent(display, xid, 0, 0, ctypes.byref(event))
        xlib.XFlush(display)
        deadline = time.monotonic() + timeout
        while True:
            while xlib.XPending(display):
                got = _XEvent()
                xlib.XNextEvent(display, ctypes.byref(got))
                message = got.xclient
                if (got.type == _ClientMessage and message.window == root
                        and message.message_type == protocols and message.data[0] == ping
                        and message.data[1] == token):
                    return
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"window {xid:#x} did not answer a ping in {timeout} s")
            select.select([xlib.XConnectionNumber(display)], [], [], min(left, 0.5))
    finally:
        xlib.XCloseDisplay(display)
