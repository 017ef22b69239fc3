"""The newcomer's scripts: the offline start of scripts/run.sh (the local test server is reported
running only once it listens, and a port another program holds is reported as such, at once and
before anything is installed or built), and scripts/install-deps.sh, which runs `npm ci` only when
what it would install changed."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from harness import end_process

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
TEST_SERVER_PORT = 11434  # the custom provider's default address, which run.sh serves


class Shims:
    """Stand-ins for the programs the scripts run, first on PATH: each notes its call in a file
    and then does what its body says."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kestro-shims.")
        self.calls_file = os.path.join(self.folder, "calls")

    def add(self, name, body="exit 1"):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/bash\necho "{name} $*" >> "{self.calls_file}"\n{body}\n')
        os.chmod(path, 0o755)

    def calls(self):
        if not os.path.exists(self.calls_file):
            return []
        with open(self.calls_file) as f:
            calls = f.read().splitlines()
        os.remove(self.calls_file)
        return calls

    def env(self):
        return dict(os.environ, PATH=self.folder + os.pathsep + os.environ["PATH"])

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def start_test_server(port):
    """Runs the helper as run.sh does; answers (exit code, server pid or None, standard error)."""
    # Standard error goes to a file: a started server keeps it open after the helper returns.
    with tempfile.TemporaryFile("w+") as errors:
        run = subprocess.run(
            ["bash", "-c", 'source "$1/test-server.sh"; start_test_server "$2"; code=$?; '
             'echo "$code ${test_server_pid:-}"', "start", SCRIPTS, str(port)],
            stdout=subprocess.PIPE, stderr=errors, text=True, timeout=60)
        errors.seek(0)
        stderr = errors.read()
    code, _, pid = run.stdout.strip().partition(" ")
    return int(code), int(pid) if pid else None, stderr


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # An ended child of the helper's shell that nobody reaped yet is gone too.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(") ", 1)[1][0] != "Z"


class TestServerStartTest(unittest.TestCase):
    def test_a_port_in_use_is_reported_and_nothing_is_left_running(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        self.addCleanup(holder.close)
        port = holder.getsockname()[1]
        code, pid, stderr = start_test_server(port)
        self.assertEqual(code, 1)
        self.assertIn(f"the test server could not start: is port {port} in use?", stderr)
        if pid is not None:
            self.assertFalse(pid_alive(pid), "the failed server is still running")

    def test_a_free_port_answers_as_soon_as_the_start_returns(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        code, pid, stderr = start_test_server(port)
        self.assertEqual(code, 0, stderr)
        self.addCleanup(lambda: end_process(_Pid(pid)))
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/models", timeout=10) as answer:
            self.assertEqual(answer.status, 200)


class RunScriptTest(unittest.TestCase):
    def test_a_held_port_stops_the_offline_start_before_anything_is_installed_or_built(self):
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind(("127.0.0.1", TEST_SERVER_PORT))
            holder.listen()
        except OSError:
            pass  # another program listens there already: the script must stop just the same
        self.addCleanup(holder.close)
        shims = Shims()
        self.addCleanup(shims.remove)
        for program in ("sudo", "apt-get", "dpkg-query", "npm", "node", "cmake", "python3"):
            shims.add(program)
        run = subprocess.run(["bash", os.path.join(SCRIPTS, "run.sh"), "--with-test-server"],
                             env=shims.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, f"Port {TEST_SERVER_PORT} is in use by another program (a local "
                                     "model server?): stop it, or start without --with-test-server.\n")
        self.assertEqual(run.stdout, "")
        self.assertEqual(shims.calls(), [], "nothing installed, built or started")


class InstallDepsTest(unittest.TestCase):
    """npm ci replaces web/node_modules whole, half a minute or more: only when needed."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestro-checkout.")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(SCRIPTS, "install-deps.sh"), os.path.join(self.root, "scripts"))
        self.web = os.path.join(self.root, "web")
        os.makedirs(self.web)
        self.write("package.json", '{"name": "kestro-web"}\n')
        self.write("package-lock.json", '{"lockfileVersion": 3}\n')
        self.shims = Shims()
        self.addCleanup(self.shims.remove)
        # every package asked for is installed
        self.shims.add("dpkg-query", 'for p in "${@:3}"; do printf "%s\\tinstall ok installed\\n" "$p"; done')
        for program in ("sudo", "apt-get"):
            self.shims.add(program)
        self.node("v18.19.0")
        self.npm_succeeds(True)

    def write(self, name, text, mode="w"):
        with open(os.path.join(self.web, name), mode) as f:
            f.write(text)

    def node(self, version):
        self.shims.add("node", f"echo {version}")

    def npm_succeeds(self, succeeds):
        # npm ci in web/: a fresh node_modules, or a failure that leaves it half-installed
        self.shims.add("npm", "rm -rf node_modules; mkdir node_modules; " + ("exit 0" if succeeds else "exit 1"))

    def install(self):
        run = subprocess.run(["bash", os.path.join(self.root, "scripts", "install-deps.sh")],
                             env=self.shims.env(), capture_output=True, text=True, timeout=60)
        npm_calls = [call for call in self.shims.calls() if call.startswith("npm ")]
        return run.returncode, npm_calls

    def test_npm_ci_runs_on_a_fresh_checkout_and_again_only_when_its_inputs_changed(self):
        ci = ["npm ci --no-audit --no-fund --loglevel=error"]
        steps = (
            ("a fresh checkout", lambda: None, ci),
            ("nothing changed", lambda: None, []),
            ("the lock file changed", lambda: self.write("package-lock.json", " ", "a"), ci),
            ("package.json changed", lambda: self.write("package.json", " ", "a"), ci),
            ("another Node", lambda: self.node("v20.11.0"), ci),
            ("node_modules removed", lambda: shutil.rmtree(os.path.join(self.web, "node_modules")), ci),
            ("nothing changed again", lambda: None, []),
        )
        for what, change, expected in steps:
            with self.subTest(what):
                change()
                self.assertEqual(self.install(), (0, expected))

    def test_a_failed_npm_ci_is_run_again_the_next_time(self):
        self.npm_succeeds(False)
        self.assertNotEqual(self.install()[0], 0)
        self.npm_succeeds(True)
        self.assertEqual(self.install(), (0, ["npm ci --no-audit --no-fund --loglevel=error"]))
        self.assertEqual(self.install(), (0, []))


class _Pid:
    """end_process's view of a process that this test did not start itself but must end."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        return None if pid_alive(self.pid) else 0

    def terminate(self):
        os.kill(self.pid, 15)

    def kill(self):
        os.kill(self.pid, 9)

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 10)
        while pid_alive(self.pid):
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("test server", timeout)
            time.sleep(0.05)


if __name__ == "__main__":
    unittest.main()
