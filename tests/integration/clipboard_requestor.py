"""A program that reads the clipboard as the conventions allow, through ctypes on a connection of
its own: a large text in INCR pieces, and a reader that gives up part way and asks again with the
same property (as toolkits whose own time limit ran out do)."""

import ctypes
import time

from xlib_events import (AnyPropertyType, CurrentTime, PropertyChangeMask, PropertyNotify,
                         SelectionNotify, XEvent, load_xlib)

PropertyNewValue = 0


class ClipboardRequestor:
    def __init__(self):
        x = load_xlib()
        self.x = x
        self.display = x.XOpenDisplay(None)
        self.window = x.XCreateSimpleWindow(self.display, x.XDefaultRootWindow(self.display),
                                            0, 0, 1, 1, 0, 0, 0)
        x.XSelectInput(self.display, self.window, PropertyChangeMask)
        self.clipboard = x.XInternAtom(self.display, b"CLIPBOARD", 0)
        self.utf8 = x.XInternAtom(self.display, b"UTF8_STRING", 0)
        self.incr = x.XInternAtom(self.display, b"INCR", 0)
        self.property = x.XInternAtom(self.display, b"REQUESTOR_TEXT", 0)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def _next_event(self, match, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.display):
                event = XEvent()
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if match(event):
                    return event
            time.sleep(0.005)
        raise AssertionError("the clipboard owner did not answer in time")

    def _take(self):
        """The property's type and bytes; deleting it asks an INCR owner for the next piece."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.x.XGetWindowProperty(self.display, self.window, self.property, 0, 1 << 24, 1,
                                  AnyPropertyType, ctypes.byref(kind), ctypes.byref(fmt),
                                  ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        self.x.XFlush(self.display)
        payload = ctypes.string_at(data, count.value) if data else b""
        if data:
            self.x.XFree(data)
        return kind.value, payload

    def read_text(self, give_up_after_pieces=None, timeout=10.0):
        """The clipboard's UTF8_STRING text; with give_up_after_pieces, stops taking pieces after
        that many and answers None, leaving the owner's transfer unfinished."""
        self.x.XDeleteProperty(self.display, self.window, self.property)
        self.x.XConvertSelection(self.display, self.clipboard, self.utf8, self.property,
                                 self.window, CurrentTime)
        self.x.XFlush(self.display)
        notify = self._next_event(lambda e: e.type == SelectionNotify, timeout)
        if notify.xselection.property == 0:
            raise AssertionError("the clipboard owner refused the text")
        kind, payload = self._take()
        if kind != self.incr:
            return payload.decode("utf-8")
        pieces = []
        while True:
            if give_up_after_pieces is not None and len(pieces) == give_up_after_pieces:
                return None
            self._next_event(lambda e: e.type == PropertyNotify
                             and e.xproperty.atom == self.property
                             and e.xproperty.state == PropertyNewValue, timeout)
            _kind, piece = self._take()
            if not piece:
                return b"".join(pieces).decode("utf-8")
            pieces.append(piece)
