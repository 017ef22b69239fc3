"""One instance per user: a later launch hands over and ends with 0 before any window exists,
the running instance brings its main window back and tells the main page, and a killed
instance's leftovers never stop the next start."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import KESTRO, Kestro, KestroTestCase, active_window, wait_for, xdotool

NOBODY = 65534  # an account other than the one running the tests


def launch_again(kestro, *args):
    return subprocess.run([KESTRO, *args], env=kestro.environment, capture_output=True,
                          text=True, timeout=60)


class SecondInstanceTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        self.kestro.listen("second-instance")

    def test_a_second_launch_hands_over_and_ends_with_0_before_any_window(self):
        before = len(self.kestro.received("second-instance"))
        result = launch_again(self.kestro, "--autostart")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("page loaded", result.stderr)
        self.assertEqual(result.stdout, "")
        got = self.kestro.wait_received("second-instance", before + 1)
        self.assertEqual(got[before:], [None])

    def test_three_launches_give_three_events(self):
        before = len(self.kestro.received("second-instance"))
        for _ in range(3):
            self.assertEqual(launch_again(self.kestro).returncode, 0)
        got = self.kestro.wait_received("second-instance", before + 3)
        self.assertEqual(len(got), before + 3)

    def test_the_main_window_comes_back_restored_and_focused(self):
        main = self.kestro.windows()["main"]["xid"]
        self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
        wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="main hidden")
        self.assertEqual(launch_again(self.kestro).returncode, 0)
        wait_for(lambda: self.kestro.windows()["main"]["visible"], what="main shown again")
        wait_for(lambda: active_window() == main, what="main focused")
        state = subprocess.run(["xprop", "-id", str(main), "WM_STATE"], capture_output=True,
                               text=True).stdout
        self.assertIn("Normal", state)

    def test_the_main_window_left_on_another_desktop_comes_forward(self):
        main = self.kestro.windows()["main"]["xid"]
        self.assertEqual(launch_again(self.kestro).returncode, 0)
        wait_for(lambda: active_window() == main, what="main shown and focused")
        xdotool("set_num_desktops", 2)
        self.addCleanup(xdotool, "set_num_desktops", 1)
        self.addCleanup(xdotool, "set_desktop", 0)
        xdotool("set_desktop", 1)
        wait_for(lambda: xdotool("get_desktop").strip() == "1", what="the second desktop")
        self.assertEqual(launch_again(self.kestro).returncode, 0)
        # The user sees it: focused, and on the desktop in front (wherever the manager put it).
        wait_for(lambda: active_window() == main, what="main focused")
        self.assertEqual(xdotool("get_desktop_for_window", main).strip(),
                         xdotool("get_desktop").strip())

    def test_the_lock_and_socket_live_in_a_private_directory(self):
        directory = os.path.join(self.kestro.environment["XDG_RUNTIME_DIR"], "id.kestro.desktop")
        info = os.lstat(directory)
        self.assertTrue(stat.S_ISDIR(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
        self.assertTrue(stat.S_ISSOCK(os.stat(os.path.join(directory, "id.kestro.desktop-siw")).st_mode))


class StaleInstanceTest(unittest.TestCase):
    def test_a_killed_instance_does_not_block_the_next_start(self):
        first = Kestro().wait_loaded()
        second = None
        try:
            first.process.kill()
            first.process.wait(timeout=10)
            runtime = first.environment["XDG_RUNTIME_DIR"]
            second = Kestro(env={"XDG_RUNTIME_DIR": runtime}).wait_loaded()
            second.listen("second-instance")
            result = launch_again(second)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(second.wait_received("second-instance", 1), [None])
        finally:
            if second is not None:
                second.stop()
            first.stop()


class LongRuntimePathTest(unittest.TestCase):
    def test_a_runtime_directory_too_long_for_a_socket_address_still_gives_one_instance(self):
        home = tempfile.mkdtemp(prefix="kestro-it.")
        # Longer than a socket address can hold (107 bytes) once the socket's name is added.
        runtime = os.path.join(home, "run", "a long folder name " * 6)
        os.makedirs(runtime, mode=0o700)
        first = Kestro(home=home, env={"XDG_RUNTIME_DIR": runtime}).wait_loaded()
        try:
            first.listen("second-instance")
            result = launch_again(first)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(first.wait_received("second-instance", 1), [None])
        finally:
            first.stop()


class SharedRuntimeDirectoryTest(unittest.TestCase):
    """A session whose runtime directory is a shared place (or another account's): another
    account has taken the program's name there first. The program starts all the same, and
    still as one instance."""

    @unittest.skipUnless(os.geteuid() == 0, "needs root to make a folder of another account")
    def test_a_name_taken_by_another_account_does_not_stop_the_start(self):
        shared = tempfile.mkdtemp(prefix="kestro-it-shared.")
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o1777)
        taken = os.path.join(shared, "id.kestro.desktop")
        os.mkdir(taken, 0o700)
        for folder in (shared, taken):
            os.chown(folder, NOBODY, NOBODY)
        first = Kestro(env={"XDG_RUNTIME_DIR": shared}).wait_loaded()
        try:
            first.listen("second-instance")
            result = launch_again(first)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(first.wait_received("second-instance", 1), [None])
            self.assertEqual(os.listdir(taken), [])
        finally:
            first.stop()


if __name__ == "__main__":
    unittest.main()
