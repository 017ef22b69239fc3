"""Runs as a program of its own: a window that takes the clipboard on Ctrl+C, as an editor does,
and then answers requests for it the way some programs do, not the way the conventions say:

    utf8-as-string   asked for UTF8_STRING, answers with type STRING (Latin-1 bytes)
    atom-for-text    asked for UTF8_STRING, answers with a list of atoms; STRING is Latin-1
    utf8-in-string   refuses UTF8_STRING; answers STRING with the UTF-8 bytes of its text (a Motif
                     editor in a UTF-8 locale)
    never            never answers (a program hung right after it took the clipboard)
    nul-terminated   answers UTF8_STRING and STRING with its text and a terminating NUL, as a word
                     processor offers its text/plain
    slow-pieces      answers UTF8_STRING with SELECTED repeated to about a megabyte, in INCR
                     pieces of 64 KiB with a pause before each: about 2.5 s in all, as a busy
                     program sends a big text

    python3 odd_clipboard_owner.py TITLE MODE SELECTED"""

import ctypes
import sys
import time

from xlib_events import (ControlMask, KeyPress, KeyPressMask, PropertyChangeMask, PropertyDelete,
                         PropertyNotify, SelectionNotify, SelectionRequest, StandInWindow, XEvent,
                         load_xlib)

XA_ATOM, XA_STRING = 4, 31
PIECE = 64 * 1024
PIECE_PAUSE_S = 0.15


def big_text(selected):
    """SELECTED repeated to about a megabyte (what the slow-pieces owner sends)."""
    return selected * (1_000_000 // len(selected.encode()) + 1)


def main(title, mode, selected):
    x = load_xlib()

    stand_in = StandInWindow(x, title)
    display, window = stand_in.display, stand_in.window
    incr = x.XInternAtom(display, b"INCR", 0)
    clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
    utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
    targets = x.XInternAtom(display, b"TARGETS", 0)
    x.XSelectInput(display, window, KeyPressMask)
    x.XMapWindow(display, window)
    x.XFlush(display)

    def put_bytes(request, kind, data):
        x.XChangeProperty(display, request.requestor, request.property, kind, 8, 0, data, len(data))

    def put_atoms(request, atoms):
        x.XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, 0,
                          (ctypes.c_long * len(atoms))(*atoms), len(atoms))

    def send_in_pieces(request, reply, data):
        """The INCR protocol: the size first, then each piece once the requestor deleted the last
        one, and an empty piece at the end."""
        x.XSelectInput(display, request.requestor, PropertyChangeMask)
        x.XChangeProperty(display, request.requestor, request.property, incr, 32, 0,
                          (ctypes.c_long * 1)(len(data)), 1)
        x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
        x.XFlush(display)
        pieces = [data[i:i + PIECE] for i in range(0, len(data), PIECE)] + [b""]
        while pieces:
            event = XEvent()
            x.XNextEvent(display, ctypes.byref(event))
            if (event.type == PropertyNotify and event.xproperty.window == request.requestor
                    and event.xproperty.atom == request.property
                    and event.xproperty.state == PropertyDelete):
                time.sleep(PIECE_PAUSE_S)
                put_bytes(request, utf8, pieces.pop(0))
                x.XFlush(display)
        x.XSelectInput(display, request.requestor, 0)

    def answer(request):
        """Writes the answer to request; False when it is refused."""
        if request.target == targets:
            put_atoms(request, [targets, XA_STRING] if mode == "utf8-in-string"
                      else [targets, utf8, XA_STRING])
        elif mode == "utf8-as-string" and request.target == utf8:
            put_bytes(request, XA_STRING, selected.encode("latin-1"))
        elif mode == "atom-for-text" and request.target == utf8:
            put_atoms(request, [targets, utf8])
        elif mode == "nul-terminated" and request.target in (utf8, XA_STRING):
            put_bytes(request, request.target, selected.encode(
                "utf-8" if request.target == utf8 else "latin-1") + b"\0")
        elif mode == "utf8-in-string" and request.target == XA_STRING:
            put_bytes(request, XA_STRING, selected.encode("utf-8"))
        elif request.target == XA_STRING:
            put_bytes(request, XA_STRING, selected.encode("latin-1"))
        else:
            return False
        return True

    while True:
        event = XEvent()
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == KeyPress and event.xkey.state & ControlMask:
            if x.XKeycodeToKeysym(display, event.xkey.keycode, 0) == ord("c"):
                x.XSetSelectionOwner(display, clipboard, window, event.xkey.time)
                x.XFlush(display)
        elif event.type == SelectionRequest and mode != "never":
            request = event.xselectionrequest
            reply = XEvent()
            reply.xselection.type = SelectionNotify
            reply.xselection.requestor = request.requestor
            reply.xselection.selection = request.selection
            reply.xselection.target = request.target
            reply.xselection.time = request.time
            if mode == "slow-pieces" and request.target == utf8:
                reply.xselection.property = request.property
                send_in_pieces(request, reply, big_text(selected).encode())
                continue
            reply.xselection.property = request.property if answer(request) else 0
            x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
            x.XFlush(display)
        else:
            stand_in.answer_ping(event)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
