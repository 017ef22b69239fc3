"""The offline start of scripts/run.sh: the local test server is reported running only once it
listens, and a port another program holds is reported as such, however long the server takes to
find out."""

import os
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from harness import end_process

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")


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
