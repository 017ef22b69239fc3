"""Starts a real Kestro under the test X session and drives its pages through the control socket
that test builds carry. Every process started here is ended by its own id."""

import base64
import ctypes
import ctypes.util
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

KESTRO = os.environ.get("KESTRO_BINARY", "")


def require_display(test: unittest.TestCase) -> None:
    if not os.environ.get("DISPLAY"):
        test.fail("no X display: run the tests through scripts/with-x-session.sh")


def end_process(process, timeout=10):
    """Ends a process this test started: asks it to stop, then kills it if it does not."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


HERE = os.path.dirname(os.path.abspath(__file__))


def update_host_env(endpoint):
    """What makes a test build check `endpoint` for updates, as a packager's build with its own
    update address and key does: the endpoint and a public key (the project's own; a test that
    installs signs with a key of its own, see update_host.py). A test build has neither of
    itself, so it never checks."""
    with open(os.path.join(HERE, "..", "..", "manifest", "updater.pub"), "rb") as f:
        key = base64.b64encode(f.read()).decode()
    return {"KESTRO_TEST_UPDATE_ENDPOINT": endpoint, "KESTRO_TEST_UPDATE_PUBKEY": key}


class Kestro:
    """One running Kestro with private data directories and a control socket."""

    def __init__(self, args=(), env=None, home=None, binary=None):
        """home: the private home of an earlier run, to start again on its stored data;
        binary: another copy of the program to run in place of the one under test."""
        self.home = home or tempfile.mkdtemp(prefix="kestro-it.")
        self.socket_path = os.path.join(self.home, "control.sock")
        environment = dict(os.environ)
        environment.update({
            "KESTRO_TEST_SOCKET": self.socket_path,
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "TMPDIR": os.path.join(self.home, "tmp"),
        })
        # Only a test that asks for it checks for updates (update_host_env).
        for name in ("KESTRO_TEST_UPDATE_ENDPOINT", "KESTRO_TEST_UPDATE_PUBKEY"):
            environment.pop(name, None)
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        os.makedirs(environment["TMPDIR"], mode=0o700, exist_ok=True)
        environment.update(env or {})
        self.environment = environment
        self.stdout_path = os.path.join(self.home, "stdout.log")
        self.stderr_path = os.path.join(self.home, "stderr.log")
        self._logs = [open(self.stdout_path, "wb"), open(self.stderr_path, "wb")]
        self.process = subprocess.Popen([binary or KESTRO, *args], env=environment,
                                        stdout=self._logs[0], stderr=self._logs[1])
        self._conn = None
        self._file = None
        self._next_id = 1
        self._stopped = False

    # -- lifecycle ---------------------------------------------------------------------------
    def wait_loaded(self, labels=("main", "overlay", "review"), timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"Kestro exited with {self.process.returncode}:\n{self.stderr()}")
            loaded = self.stderr()
            if all(f"kestro-test: page loaded {label}" in loaded for label in labels):
                self._connect()
                return self
            time.sleep(0.05)
        raise AssertionError(f"pages did not load in {timeout}s:\n{self.stderr()}")

    def wait_restarted(self, loads_before, timeout=60.0):
        """After process.restart: the same process runs the program again (it replaced itself),
        its main page has loaded once more, and the control socket is connected anew."""
        if self._conn is not None:
            self._conn.close()
            self._conn = None
        marker = "kestro-test: page loaded main"
        wait_for(lambda: self.process.poll() is None and self.stderr().count(marker) > loads_before,
                 timeout=timeout, what="the restarted program's main page")
        self._connect()
        return self

    def page_loads(self):
        return self.stderr().count("kestro-test: page loaded main")

    def stop(self, keep_home=False):
        """Ends Kestro; keep_home leaves its data for a later Kestro(home=...). Stopping again does
        nothing (a test class's cleanup stops what its tearDownClass may have stopped already)."""
        if self._stopped:
            return
        self._stopped = True
        if self._conn is not None:
            self._conn.close()
        end_process(self.process)
        for log in self._logs:
            log.close()
        if not keep_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def stderr(self) -> str:
        with open(self.stderr_path, "r", errors="replace") as f:
            return f.read()

    def stdout(self) -> str:
        with open(self.stdout_path, "r", errors="replace") as f:
            return f.read()

    def last_lines(self, count=25) -> str:
        """The end of both logs, for a failure message that explains itself."""
        return (f"-- last Kestro stdout lines --\n{_tail(self.stdout(), count)}\n"
                f"-- last Kestro stderr lines --\n{_tail(self.stderr(), count)}")

    # -- control socket ----------------------------------------------------------------------
    def _connect(self):
        self._conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._conn.settimeout(30)
        self._conn.connect(self.socket_path)
        self._file = self._conn.makefile("rw", encoding="utf-8")

    def request(self, op, **fields):
        request_id = self._next_id
        self._next_id += 1
        self._file.write(json.dumps({"id": request_id, "op": op, **fields}) + "\n")
        self._file.flush()
        answer = json.loads(self._file.readline())
        assert answer["id"] == request_id, answer
        if not answer["ok"]:
            raise AssertionError(f"control request failed: {answer['error']}")
        return answer["value"]

    def eval(self, script, window="main"):
        """Runs script as the body of an async function in the page; answers its value."""
        return self.request("eval", window=window, script=script)

    def invoke(self, command, args=None, window="main", raw_args=None):
        """Calls a command through the page's real bridge: {"ok": value} or {"error": text}."""
        args_js = raw_args if raw_args is not None else json.dumps(args if args is not None else {})
        script = (
            "try { return { ok: await window.__KESTRO_BRIDGE__.invoke("
            + json.dumps(command) + ", " + args_js + ") }; }"
            " catch (e) { return { error: String(e) }; }")
        return self.eval(script, window=window)

    def windows(self):
        return {w["label"]: w for w in self.request("windows")}

    def snapshot(self, path, window="main"):
        """Writes what the window's web view shows now to a PNG file; answers [width, height]."""
        return self.request("snapshot", window=window, path=path)

    def listen(self, event, window="main"):
        """Starts recording the payloads of an event in a page."""
        self.eval(
            "window.__received = window.__received || {};"
            f"if (!window.__received[{json.dumps(event)}]) {{"
            f"  window.__received[{json.dumps(event)}] = [];"
            f"  await window.__KESTRO_BRIDGE__.listen({json.dumps(event)},"
            f"    p => window.__received[{json.dumps(event)}].push(p));"
            "}", window=window)

    def received(self, event, window="main"):
        """The payloads of an event recorded since listen()."""
        return self.eval(f"return (window.__received || {{}})[{json.dumps(event)}] || [];",
                         window=window)

    def wait_received(self, event, count, window="main", timeout=10.0):
        return wait_for(lambda: (lambda got: got if len(got) >= count else None)(
            self.received(event, window)), timeout=timeout, what=f"{count} x {event}")


def _tail(text: str, count: int) -> str:
    return "\n".join(text.splitlines()[-count:])


def xprop(xid: int) -> str:
    return subprocess.run(["xprop", "-id", str(xid)], capture_output=True, text=True,
                          check=True).stdout


def xdotool(*args) -> str:
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                          check=True).stdout.strip()


def keys_down() -> set:
    """The key codes the X server holds down now."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    assert display, "cannot open the X display"
    try:
        state = ctypes.create_string_buffer(32)
        xlib.XQueryKeymap(display, state)
        return {code for code in range(256) if state.raw[code // 8] & (1 << (code % 8))}
    finally:
        xlib.XCloseDisplay(display)


def move_pointer(x: int, y: int):
    """Moves the pointer and waits until the server has it there (xdotool's own --sync waits
    for a motion that never comes when the pointer is there already)."""
    xdotool("mousemove", x, y)
    wait_for(lambda: xdotool("getmouselocation", "--shell").splitlines()[:2] == [f"X={x}", f"Y={y}"],
             what=f"pointer at {x},{y}")


def active_window() -> int:
    out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


def window_frame(xid: int):
    """(x, y, width, height, mapped) of a window on the screen, from xwininfo."""
    # xwininfo also asks about the window manager's frame around the window; a frame destroyed
    # while it asks (the window being hidden) fails it with another window's id. Asked again,
    # the answer is about the window alone.
    for _ in range(5):
        run = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True)
        if run.returncode == 0 or f"{xid:#x}" in run.stderr:
            break
        time.sleep(0.05)
    if run.returncode != 0:
        raise AssertionError(f"xwininfo -id {xid} failed ({run.returncode}): {run.stderr.strip()}")
    out = run.stdout
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields[key.strip()] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]), fields["Map State"] == "IsViewable")


def window_geometry(xid: int):
    """(width, height, mapped) of a window from xwininfo."""
    _, _, width, height, mapped = window_frame(xid)
    return width, height, mapped


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


class OtherProgram:
    """A window of another program (xev), which records the input it receives."""

    def __init__(self, title, geometry=None):
        self.title = title
        self._log = tempfile.NamedTemporaryFile(prefix="kestro-xev.", suffix=".log")
        args = ["xev", "-name", title]
        if geometry:
            args += ["-geometry", geometry]
        self.process = subprocess.Popen(args, stdout=self._log, stderr=subprocess.DEVNULL)
        self.xid = int(wait_for(lambda: self._find(), what=f"window {title}"))

    def output(self) -> str:
        with open(self._log.name, "r", errors="replace") as f:
            return f.read()

    def activate(self):
        xdotool("windowactivate", "--sync", self.xid)

    def _find(self):
        out = subprocess.run(["xdotool", "search", "--name", f"^{self.title}$"],
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def close(self):
        end_process(self.process)
        self._log.close()


class KeyHolder:
    """Another X client holding a key combination with a passive grab, as a program with the
    same global hotkey does."""

    ControlMask = 1 << 2
    Mod1Mask = 1 << 3  # Alt

    def __init__(self, keysym_name, modifiers):
        xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XStringToKeysym.restype = ctypes.c_ulong
        xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_int]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's default handler would end the test process on the refusal we may provoke.
        self._errors = []
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda display, event: self._errors.append(event) or 0)
        xlib.XSetErrorHandler.argtypes = [handler_type]
        xlib.XSetErrorHandler(self._handler)
        self._xlib = xlib
        self._display = xlib.XOpenDisplay(None)
        assert self._display, "cannot open the X display"
        root = xlib.XDefaultRootWindow(self._display)
        keycode = xlib.XKeysymToKeycode(self._display, xlib.XStringToKeysym(keysym_name.encode()))
        xlib.XGrabKey(self._display, keycode, modifiers, root, 0, 1, 1)
        xlib.XSync(self._display, 0)
        self.held = not self._errors

    def release(self):
        if self._display:
            self._xlib.XCloseDisplay(self._display)
            self._display = None


class KestroTestCase(unittest.TestCase):
    """A test class sharing one running Kestro across its tests. A class cleanup stops it too, so a
    set-up that fails after the start (a page that never loads, a later step of a subclass's
    set-up) leaves no program running: unittest skips tearDownClass then."""

    kestro_args = ()

    @classmethod
    def kestro_env(cls):
        """Environment entries for this class's Kestro, asked for when it starts (a subclass may
        start what they name, a bus or a session, before it calls setUpClass)."""
        return None

    @classmethod
    def setUpClass(cls):
        cls.kestro = Kestro(args=cls.kestro_args, env=cls.kestro_env())
        cls.addClassCleanup(cls.kestro.stop)
        cls.kestro.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.kestro.stop()

    def setUp(self):
        require_display(self)


TEST_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_server",
                           "openai_test_server.py")


class TestProvider:
    """The local OpenAI-compatible test server on a free loopback port, for one test class."""

    def __init__(self, *extra_args, lifetime=300):
        self.process = subprocess.Popen(
            [sys.executable, TEST_SERVER, "--port", "0", "--lifetime", str(lifetime), *extra_args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening "):
            self.stop()
            raise AssertionError(f"the test server did not start: {line!r}")
        self.url = line.split(" ", 1)[1]

    def base(self, mode=None):
        """The OpenAI-compatible base, optionally in one of the server's modes."""
        return f"{self.url}/mode/{mode}/v1" if mode else f"{self.url}/v1"

    def base_saying(self, text):
        """The base in the mode that answers every chat with exactly text."""
        return self.base("say-" + base64.urlsafe_b64encode(text.encode()).decode().rstrip("="))

    def log(self):
        with urllib.request.urlopen(self.url + "/_log", timeout=10) as answer:
            return json.load(answer)

    def requests_to(self, path_part):
        return [entry for entry in self.log() if path_part in entry["path"]]

    def stop(self):
        end_process(self.process)
        self.process.stdout.close()
