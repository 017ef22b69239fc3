"""Real programs for the desktop text tests: a GTK editor (mousepad), a Qt editor (featherpad),
KDE's editor (kwrite), editors whose copy key is not Ctrl+C (gvim, Emacs), a classic console
(xterm), VTE terminals (lxterminal; terminator, whose copy key interrupts the program when nothing
is selected) and a terminal known by no name list (st), each in its own process with a private
home, driven with xdotool. Every process started here is ended by its own id."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import end_process, wait_for
from x_ping import wait_handled

HERE = os.path.dirname(os.path.abspath(__file__))
FIRST_LINE = "alpha beta gamma"  # what line_recorder.py prints first


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def clipboard(selection="clipboard", target=None):
    command = ["xclip", "-selection", selection, "-o"]
    if target:
        command += ["-t", target]
    result = subprocess.run(command, capture_output=True, timeout=10)
    return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None


class ClipboardMarker:
    """A unique text on the clipboard, held by xclip until another program takes the clipboard."""

    def __enter__(self):
        self.text = f"<kestro-it clipboard marker {os.getpid()}-{time.monotonic_ns()}>"
        self.process = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.process.stdin.write(self.text.encode())
        self.process.stdin.close()
        wait_for(lambda: clipboard() == self.text, what="the clipboard marker")
        return self.text

    def __exit__(self, *exc):
        end_process(self.process)


def keyboard_grabbed():
    """Whether some program holds the whole keyboard now (an open menu, a screen locker): X
    refuses a keyboard grab of our own then. One that succeeds is let go at once."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong]
    xlib.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        grab_success, grab_mode_async = 0, 1
        answer = xlib.XGrabKeyboard(display, xlib.XDefaultRootWindow(display), 0,
                                    grab_mode_async, grab_mode_async, 0)
        if answer == grab_success:
            xlib.XUngrabKeyboard(display, 0)
        return answer != grab_success
    finally:
        xlib.XCloseDisplay(display)


def find_window(pattern):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


def find_window_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


def window_exists(xid):
    return subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True).returncode == 0


class Program:
    def __init__(self, command, title_pattern, env_extra=None):
        self.home = tempfile.mkdtemp(prefix="kestro-prog.")
        env = dict(os.environ, HOME=self.home, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        env.update(env_extra or {})
        self.prepare(env)
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # A title pattern of None: the program sets a title of its own; find it by its process.
        find = (lambda: find_window_of(self.process.pid)) if title_pattern is None else (
            lambda: find_window(title_pattern))
        self.xid = wait_for(find, timeout=30, what=title_pattern or command[0])

    def prepare(self, env):
        pass

    def activate(self):
        xdotool("windowactivate", "--sync", self.xid)
        time.sleep(0.2)

    def close(self):
        end_process(self.process)
        wait_for(lambda: not window_exists(self.xid), what="window closed")


class RecordedLines:
    """What line_recorder.py, running in a terminal, wrote to `self.record`: each line typed and
    entered ("line:" and the text) and each interrupt ("<SIGINT>")."""

    def lines(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def typed_lines(self):
        return [line[5:] for line in self.lines() if line.startswith("line:")]

    def interrupted(self):
        return "<SIGINT>" in self.lines()


class Editor(Program):
    """mousepad on a file of its own; its text is read back through the clipboard."""

    def __init__(self, name, text=""):
        self.name = name
        self.path = None
        self._initial = text
        super().__init__(self.command(self._file()), self.title_pattern(name))

    def command(self, path):
        return ["mousepad", "--disable-server", path]

    def title_pattern(self, name):
        return f"/{name}\\.txt - "

    def _file(self):
        directory = tempfile.mkdtemp(prefix="kestro-doc.")
        self.path = os.path.join(directory, f"{self.name}.txt")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(self._initial)
        return self.path

    # Keys and text return once the editor has handled them (it answered a ping sent after them):
    # a later key, clipboard read or paste by Kestro never meets keys still in its queue.
    def keys(self, *keys):
        xdotool("key", "--delay", 20, *keys)
        wait_handled(self.xid)

    def type(self, text):
        xdotool("type", "--delay", 20, text)
        wait_handled(self.xid)

    def text(self):
        """The whole document (the caret is left at its end). A marker goes on the clipboard
        first: what is read then is the editor's own copy, never what the clipboard held before,
        and an empty document, whose copy changes nothing, reads as the empty text."""
        with ClipboardMarker() as marker:
            self.keys("ctrl+a", "ctrl+c")
            copied = clipboard()
        self.keys("ctrl+End")
        if copied is None:
            raise AssertionError("the clipboard could not be read")
        return "" if copied == marker else copied

    def set_document(self, text, kestro=None):
        """Replaces the whole document with text; the caret ends at its end. With kestro, Kestro
        puts text on the clipboard and the editor pastes it (any text, at once); without, the text
        is typed, so that the set-up does not depend on the clipboard."""
        if kestro is not None:
            kestro.invoke("write_clipboard_text", {"text": text})
            self.paste_over_everything(text)
            return
        self.keys("ctrl+a", "BackSpace")
        self.type(text)
        wait_for(lambda: self.text() == text, what="document set")

    def paste_over_everything(self, expected):
        """Ctrl+A, Ctrl+V, and waits until the document reads expected; the caret ends at its end.
        GTK pastes in several round trips with the clipboard's owner, and what the selection is
        when the last one lands decides what is replaced: a key that moves the caret before then
        makes it insert beside the old text, a copy makes it paste the editor's own old text. So
        the wait reads the whole document as the primary selection, which keeps it all selected
        and leaves the clipboard alone."""
        self.keys("ctrl+a", "ctrl+v")
        wait_for(lambda: self.all_selected() == expected, what="document pasted")
        self.keys("ctrl+End")

    def all_selected(self):
        """Selects the whole document and reads it as the primary selection (a non-empty one)."""
        self.keys("ctrl+a")
        return clipboard("primary")

    def select_last_words(self, count):
        self.keys("ctrl+End", *["shift+ctrl+Left"] * count)


class QtEditor(Editor):
    """featherpad (Qt 5), a process of its own on a file of its own."""

    def command(self, path):
        return ["featherpad", "--standalone", path]

    def title_pattern(self, name):
        return f"/{name}\\.txt$"

    def paste_over_everything(self, expected):
        # Qt has pasted when it has handled Ctrl+V, and it sets no primary selection from keys.
        self.keys("ctrl+a", "ctrl+v", "ctrl+End")
        wait_for(lambda: self.text() == expected, what="document pasted")


class TkText(Program):
    """A Tk text widget (tk_text_editor.py) showing `text`, the insertion cursor at its end. Tk
    answers no ping, so keys are given a moment instead; its text is read from the file the
    program writes."""

    def __init__(self, name, text):
        directory = tempfile.mkdtemp(prefix="kestro-tk.")
        source = os.path.join(directory, "source.txt")
        self.written = os.path.join(directory, "written.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        super().__init__([sys.executable, os.path.join(HERE, "tk_text_editor.py"), source, name,
                          self.written], f"^{name}$")
        wait_for(lambda: self.text() == text, what="the Tk text shown")

    def keys(self, *keys):
        xdotool("key", "--delay", 20, *keys)
        time.sleep(0.3)

    def text(self):
        try:
            with open(self.written, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def select_last_words(self, count):
        self.keys("ctrl+End", *["shift+ctrl+Left"] * count)


class Geany(RecordedLines, Editor):
    """geany, a GTK editor whose window has a terminal panel (its VTE terminal tab, on by default
    where libvte is installed), in a process of its own on a file of its own. The panel runs
    line_recorder.py. Geany publishes its widgets on the accessibility bus at `bus`: the panel's
    text and character places are read from there."""

    def __init__(self, name, text, bus):
        self.bus = bus
        self.config = tempfile.mkdtemp(prefix="kestro-geany.")
        self.record = os.path.join(self.config, "lines.txt")
        with open(os.path.join(self.config, "geany.conf"), "w") as f:
            f.write("[geany]\npref_main_load_session=false\nmsgwindow_visible=true\n"
                    "[VTE]\nload_vte=true\n"
                    f"shell={sys.executable} {os.path.join(HERE, 'line_recorder.py')} {self.record}\n")
        super().__init__(name, text)
        wait_for(lambda: "<ready>" in self.lines(), what="geany's terminal panel ready")

    def prepare(self, env):
        env.update(NO_AT_BRIDGE="0", AT_SPI_BUS_ADDRESS=self.bus)

    def command(self, path):
        return ["geany", "--new-instance", "--config", self.config, path]

    def title_pattern(self, name):
        return f"^{name}\\.txt - .* - Geany"

    def focus_editor(self):
        self.keys("F2")

    def focus_terminal(self):
        self.keys("F4")



class KdeEditor(QtEditor):
    """kwrite, on KDE's text editor component (the one kate shares). With nothing selected, its
    Ctrl+C copies the line at the caret with its line break."""

    def command(self, path):
        return ["kwrite", path]

    def title_pattern(self, name):
        return None  # "name.txt — KWrite": found by its process


class FileEditor(Program):
    """An editor whose document is read back from its file, saved by the editor's own keys."""

    SAVE_KEYS = ()

    def __init__(self, name, text=""):
        directory = tempfile.mkdtemp(prefix="kestro-doc.")
        self.path = os.path.join(directory, f"{name}.txt")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(text)
        super().__init__(self.command(self.path), None)

    def keys(self, *keys):
        xdotool("key", "--delay", 30, *keys)
        wait_handled(self.xid)

    def type(self, text):
        xdotool("type", "--delay", 30, text)
        wait_handled(self.xid)

    def text(self):
        """The document as the editor saves it (the editor's own save keys)."""
        before = os.stat(self.path).st_mtime_ns
        self.keys(*self.SAVE_KEYS)
        wait_for(lambda: os.stat(self.path).st_mtime_ns != before, what="the document saved")
        with open(self.path, encoding="utf-8") as f:
            return f.read()


class GVim(FileEditor):
    """gvim (vim-gtk3) in the foreground, with Vim's own defaults (no vimrc of the user's). Its
    Visual selection is the primary selection; Ctrl+C ends Visual mode."""

    SAVE_KEYS = ("Escape", "colon", "w", "Return")

    def command(self, path):
        return ["gvim", "-f", path]


class Emacs(FileEditor):
    """GNU Emacs (emacs-gtk) without any init file. Its active region is the primary selection;
    Ctrl+C is a prefix key."""

    # Emacs saves a changed buffer only: a letter typed and taken back makes it one.
    SAVE_KEYS = ("x", "BackSpace", "ctrl+x", "ctrl+s")

    def command(self, path):
        return ["emacs", "-Q", path]


class Terminal(RecordedLines, Program):
    """A terminal running line_recorder.py, which records each line typed and every SIGINT."""

    KIND = ""
    TITLED = True  # the terminal keeps the title it is given

    def __init__(self):
        self.record = os.path.join(tempfile.mkdtemp(prefix="kestro-term."), "lines.txt")
        title = f"{self.KIND}-{os.getpid()}-{time.monotonic_ns()}"
        super().__init__(self.command(title), f"^{title}$" if self.TITLED else None)
        wait_for(lambda: "<ready>" in self.lines(), what=f"{self.KIND} ready")

    def recorder(self):
        return ["python3", os.path.join(HERE, "line_recorder.py"), self.record]

    def select_first_line(self):
        """Triple-click on the line the recorder printed first; returns once the terminal has
        made it the primary selection."""
        xdotool("mousemove", "--window", self.xid, 30, 8, "click", "--repeat", 3, "--delay", 80, 1)
        wait_for(lambda: (clipboard("primary") or "").strip() == FIRST_LINE,
                 what="the first line selected")

    def select_typed_line(self):
        """Triple-click on the second line, where the user types after the recorder's first: the
        whole typed line, which the terminal ends with a line break."""
        time.sleep(0.6)  # a click of its own, not one more of an earlier multi-click
        xdotool("mousemove", "--window", self.xid, 30, 23, "click", "--repeat", 3, "--delay", 80, 1)
        wait_for(lambda: (clipboard("primary") or "").endswith("\n"), what="the typed line selected")

    def click_below_the_text(self):
        """One click on an empty line, which clears the selection on the screen. It comes later
        than a terminal's multi-click time after any earlier click, so that it is a click of its
        own and not one more of a triple-click."""
        time.sleep(0.6)
        xdotool("mousemove", "--window", self.xid, 100, 100, "click", 1)
        time.sleep(0.3)


class XTerm(Terminal):
    KIND = "xterm"

    def command(self, title):
        return ["xterm", "-geometry", "80x10+0+0", "-fn", "fixed", "-T", title, "-e",
                *self.recorder()]


class BashInXTerm(XTerm):
    """xterm with a line read by bash's own line editor (readline_recorder.sh). Each line starts
    with the next of STARTS already in the editor, the cursor after it, as if the user had typed
    it (xdotool types a character missing from the keymap through a remapped key, which a busy
    terminal can read after the map has changed again)."""

    def __init__(self, starts=()):
        self.starts = os.path.join(tempfile.mkdtemp(prefix="kestro-bash."), "starts.txt")
        with open(self.starts, "w", encoding="utf-8") as f:
            f.write("".join(start + "\n" for start in starts))
        super().__init__()

    def recorder(self):
        return ["bash", "--norc", "--noprofile", os.path.join(HERE, "readline_recorder.sh"),
                self.record, self.starts]


class LXTerminal(Terminal):
    KIND = "lxterminal"

    def prepare(self, env):
        config = os.path.join(env["XDG_CONFIG_HOME"], "lxterminal")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "lxterminal.conf"), "w") as f:
            f.write("[general]\nfontname=Monospace 10\nhidemenubar=true\nhidescrollbar=true\n")

    def command(self, title):
        return ["lxterminal", "--no-remote", "-t", title, "--geometry=80x10", "-e",
                " ".join(self.recorder())]


class AccessibleLXTerminal(LXTerminal):
    """lxterminal publishing its widgets (the terminal's text and cursor) on the accessibility bus
    at `bus`, as every VTE terminal does on a desktop."""

    def __init__(self, bus):
        self.bus = bus
        super().__init__()

    def prepare(self, env):
        super().prepare(env)
        env.update(NO_AT_BRIDGE="0", AT_SPI_BUS_ADDRESS=self.bus)


class Terminator(Terminal):
    """A VTE terminal whose copy key, with nothing selected, reaches the program as ^C."""

    KIND = "terminator"
    TITLED = False

    def prepare(self, env):
        config = os.path.join(env["XDG_CONFIG_HOME"], "terminator")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[global_config]\n  suppress_multiple_term_dialog = True\n"
                    "[keybindings]\n[profiles]\n  [[default]]\n    show_titlebar = False\n"
                    "    scrollbar_position = hidden\n    font = Monospace 10\n"
                    "    use_system_font = False\n[layouts]\n[plugins]\n")

    def command(self, title):
        return ["terminator", "--no-dbus", "--geometry=640x200+0+0", "-T", title, "-x",
                *self.recorder()]


class UnlistedTerminal(Terminal):
    """A terminal on no name list that publishes nothing on the accessibility bus: st copied
    under a name of its own, with a window class of its own. Only its pseudo-terminal shows, which
    an editor with a terminal panel holds as well."""

    KIND = "plainterm"

    def command(self, title):
        copy = os.path.join(tempfile.mkdtemp(prefix="kestro-plainterm."), "plainterm")
        shutil.copy2(shutil.which("st"), copy)
        return [copy, "-c", "Plainterm", "-g", "80x10+0+0", "-t", title, "-e", *self.recorder()]


class StTerm(Terminal):
    """st, on no name list: known as a terminal by the pseudo-terminal its process holds."""

    KIND = "stterm"

    def command(self, title):
        return ["stterm", "-g", "80x10+0+0", "-t", title, "-e", *self.recorder()]
