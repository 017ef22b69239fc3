"""The Xlib event layouts, constants and function prototypes that the stand-in programs
(key_dropper.py, slow_editor.py, odd_clipboard_owner.py, clipboard_requestor.py) use through
ctypes, and the top-level window the stand-ins show."""

import ctypes
import ctypes.util
import os

KeyPress, KeyRelease, ClientMessage, SelectionRequest, SelectionNotify = 2, 3, 33, 30, 31
PropertyNotify, PropertyDelete = 28, 1
KeyPressMask, KeyReleaseMask, PropertyChangeMask = 1 << 0, 1 << 1, 1 << 22
SubstructureNotifyMask, SubstructureRedirectMask = 1 << 19, 1 << 20
ControlMask = 1 << 2
AnyPropertyType, CurrentTime = 0, 0


class XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                ("state", ctypes.c_uint), ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xkey", XKeyEvent), ("xclient", XClientMessageEvent),
                ("xselection", XSelectionEvent), ("xselectionrequest", XSelectionRequestEvent),
                ("xproperty", XPropertyEvent), ("pad", ctypes.c_long * 24)]


def load_xlib():
    """libX11 with the prototypes of every call the stand-ins make (ctypes would otherwise pass
    the 64-bit window ids and pointers as 32-bit ints)."""
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    display, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x.XOpenDisplay.restype = display
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [display]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [display]
    x.XCreateSimpleWindow.restype = window
    x.XCreateSimpleWindow.argtypes = [display, window] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = atom
    x.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    x.XStoreName.argtypes = [display, window, ctypes.c_char_p]
    x.XSetClassHint.argtypes = [display, window, ctypes.POINTER(XClassHint)]
    x.XSetWMProtocols.argtypes = [display, window, ctypes.POINTER(atom), ctypes.c_int]
    x.XChangeProperty.argtypes = [display, window, atom, atom, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_int]
    x.XDeleteProperty.argtypes = [display, window, atom]
    x.XGetWindowProperty.argtypes = [
        display, window, atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, atom,
        ctypes.POINTER(atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XSelectInput.argtypes = [display, window, ctypes.c_long]
    x.XMapWindow.argtypes = [display, window]
    x.XPending.argtypes = [display]
    x.XNextEvent.argtypes = [display, ctypes.POINTER(XEvent)]
    x.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [display]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XKeycodeToKeysym.restype = ctypes.c_ulong
    x.XKeycodeToKeysym.argtypes = [display, ctypes.c_ubyte, ctypes.c_int]
    x.XKeysymToString.restype = ctypes.c_char_p
    x.XKeysymToString.argtypes = [ctypes.c_ulong]
    x.XConvertSelection.argtypes = [display, atom, atom, atom, window, ctypes.c_ulong]
    x.XSetSelectionOwner.argtypes = [display, atom, window, ctypes.c_ulong]
    return x


class StandInWindow:
    """A stand-in program's top-level window: named, carrying its pid, and answering the window
    manager's ping as a live program does (Kestro waits on that ping before it types)."""

    def __init__(self, x, title, class_hint=None):
        self.x = x
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)
        self.window = x.XCreateSimpleWindow(self.display, self.root, 0, 0, 320, 80, 0, 0, 0xFFFFFF)
        x.XStoreName(self.display, self.window, title.encode())
        if class_hint:
            self._hint = XClassHint(*class_hint)
            x.XSetClassHint(self.display, self.window, ctypes.byref(self._hint))
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        x.XSetWMProtocols(self.display, self.window, (ctypes.c_ulong * 1)(self.ping), 1)
        pid = (ctypes.c_long * 1)(os.getpid())  # format 32 data travels as longs in Xlib
        x.XChangeProperty(self.display, self.window,
                          x.XInternAtom(self.display, b"_NET_WM_PID", 0),
                          x.XInternAtom(self.display, b"CARDINAL", 0), 32, 0, pid, 1)

    def answer_ping(self, event):
        """Sends the window manager's ping in EVENT back to it; any other event is left alone."""
        if not (event.type == ClientMessage and event.xclient.message_type == self.protocols
                and event.xclient.data[0] == self.ping):
            return
        event.xclient.window = self.root
        self.x.XSendEvent(self.display, self.root, 0,
                          SubstructureNotifyMask | SubstructureRedirectMask, ctypes.byref(event))
        self.x.XFlush(self.display)
