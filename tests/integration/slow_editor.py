"""Runs as a program of its own: a window that copies and pastes as an editor on a starved
machine does. On Ctrl+C it is busy for a while, then takes the clipboard with its selection (the
SELECTED text) and serves it. On Ctrl+V it is busy for a while before it asks for the clipboard,
and only then reads the text, as a GTK editor does, in a round trip with the clipboard's owner
while its other events wait behind. It answers the window manager's ping once it gets to it, and
writes every text it pasted to a JSON file.

    python3 slow_editor.py TITLE PASTES_FILE DELAY_SECONDS SELECTED"""

import ctypes
import json
import os
import sys
import time

from xlib_events import (AnyPropertyType, ControlMask, CurrentTime, KeyPress, KeyPressMask,
                         SelectionNotify, SelectionRequest, StandInWindow, XEvent, load_xlib)


def main(title, pastes_path, delay, selected):
    x = load_xlib()

    stand_in = StandInWindow(x, title)
    display, window = stand_in.display, stand_in.window
    clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
    utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
    targets = x.XInternAtom(display, b"TARGETS", 0)
    landing = x.XInternAtom(display, b"SLOW_EDITOR_TEXT", 0)
    xa_atom = 4
    x.XSelectInput(display, window, KeyPressMask)
    x.XMapWindow(display, window)
    x.XFlush(display)

    pastes = []
    while True:
        event = XEvent()
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == KeyPress and event.xkey.state & ControlMask:
            key = x.XKeycodeToKeysym(display, event.xkey.keycode, 0)
            if key == ord("v"):
                time.sleep(delay)  # busy: the machine is starved
                x.XConvertSelection(display, clipboard, utf8, landing, window, CurrentTime)
                x.XFlush(display)
            elif key == ord("c"):
                time.sleep(delay)
                x.XSetSelectionOwner(display, clipboard, window, event.xkey.time)
                x.XFlush(display)
        elif event.type == SelectionRequest:
            request = event.xselectionrequest
            reply = XEvent()
            reply.xselection.type = SelectionNotify
            reply.xselection.requestor = request.requestor
            reply.xselection.selection = request.selection
            reply.xselection.target = request.target
            reply.xselection.time = request.time
            reply.xselection.property = request.property
            if request.target == utf8:
                data = selected.encode()
                x.XChangeProperty(display, request.requestor, request.property, utf8, 8, 0,
                                  data, len(data))
            elif request.target == targets:
                offered = (ctypes.c_long * 2)(targets, utf8)
                x.XChangeProperty(display, request.requestor, request.property, xa_atom, 32, 0,
                                  offered, 2)
            else:
                reply.xselection.property = 0
            x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
            x.XFlush(display)
        elif event.type == SelectionNotify and event.xselection.property == landing:
            kind, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            x.XGetWindowProperty(display, window, landing, 0, 1 << 20, 1, AnyPropertyType,
                                 ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                 ctypes.byref(after), ctypes.byref(data))
            text = ctypes.string_at(data, count.value).decode("utf-8") if data else None
            if data:
                x.XFree(data)
            pastes.append(text)
            with open(pastes_path + ".new", "w") as f:
                json.dump(pastes, f)
            os.replace(pastes_path + ".new", pastes_path)
        else:
            stand_in.answer_ping(event)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4])
