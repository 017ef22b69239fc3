"""Runs as a program of its own: a window that takes keys the way LibreOffice Writer does, and
names itself as Writer does (WM_CLASS "libreoffice", "libreoffice-writer"). It drops a key press
when a press of the same key already waits behind it in its queue (as a program does with the
repeats of a held key it cannot keep up with), answers the window manager's ping, and writes how
many presses of each key it took to a JSON file after every look at its queue.

    python3 key_dropper.py TITLE COUNTS_FILE"""

import ctypes
import json
import os
import sys

from xlib_events import KeyPress, KeyPressMask, KeyReleaseMask, StandInWindow, XEvent, load_xlib


def main(title, counts_path):
    x = load_xlib()

    stand_in = StandInWindow(x, title, class_hint=(b"libreoffice", b"libreoffice-writer"))
    display, window = stand_in.display, stand_in.window
    x.XSelectInput(display, window, KeyPressMask | KeyReleaseMask)
    x.XMapWindow(display, window)
    x.XFlush(display)

    counts = {}
    while True:
        first = XEvent()
        x.XNextEvent(display, ctypes.byref(first))
        queue = [first]
        while x.XPending(display):
            event = XEvent()
            x.XNextEvent(display, ctypes.byref(event))
            queue.append(event)
        for index, event in enumerate(queue):
            if event.type == KeyPress:
                code = event.xkey.keycode
                if any(later.type == KeyPress and later.xkey.keycode == code
                       for later in queue[index + 1:]):
                    continue  # the same key waits behind this press: taken as one
                name = x.XKeysymToString(x.XKeycodeToKeysym(display, code, 0))
                name = name.decode() if name else str(code)
                counts[name] = counts.get(name, 0) + 1
            else:
                stand_in.answer_ping(event)
        with open(counts_path + ".new", "w") as f:
            json.dump(counts, f)
        os.replace(counts_path + ".new", counts_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
