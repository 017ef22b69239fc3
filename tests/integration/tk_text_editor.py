"""A Tk text widget with Tk's own bindings, as Tk programs (IDLE, git gui) have it: on X11 its
paste inserts at the insertion cursor and keeps the selected text. It shows the file named first,
titled as named second, and writes what it holds to the file named third whenever that changes.
"""

import os
import sys
import tkinter

source, title, written = sys.argv[1:4]
root = tkinter.Tk()
root.title(title)
root.geometry("640x240+40+40")
text = tkinter.Text(root, width=70, height=10)
text.pack(fill="both", expand=True)
with open(source, encoding="utf-8") as f:
    text.insert("1.0", f.read())
text.focus_set()
last = [None]


def write_when_changed():
    now = text.get("1.0", "end-1c")
    if now != last[0]:
        with open(written + ".part", "w", encoding="utf-8") as f:
            f.write(now)
        os.replace(written + ".part", written)
        last[0] = now
    root.after(20, write_when_changed)


write_when_changed()
root.mainloop()
