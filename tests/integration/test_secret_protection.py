"""protect_secret / unprotect_secret in the real program: the master key in a private file when
no Secret Service answers, in the Secret Service (gnome-keyring on a bus of the test's own) when
one does, and blobs that only the same key opens."""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from harness import end_process, Kestro, KestroTestCase, require_display, wait_for

UNPROTECT_ERROR = ("could not open the sealed secret (sealed by another user, on another machine "
                   "or under a master key that was replaced?)")
NO_BUS = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/kestro-test-bus"}
SECRET = "sk-ключ-🔑-clé"


def protect(kestro, text):
    answer = kestro.invoke("protect_secret", {"plaintext": text})
    assert "ok" in answer, answer
    return answer["ok"]


class SecretFileTest(KestroTestCase):
    @classmethod
    def kestro_env(cls):
        return NO_BUS

    def unprotect(self, hex_text, kestro=None):
        return (kestro or self.kestro).invoke("unprotect_secret", {"hex": hex_text})

    def test_round_trip_of_non_ascii_text_in_either_case(self):
        sealed = protect(self.kestro, SECRET)
        self.assertRegex(sealed, r"^([0-9a-f]{2})+$")
        self.assertEqual(self.unprotect(sealed), {"ok": SECRET})
        self.assertEqual(self.unprotect(sealed.upper()), {"ok": SECRET})
        self.assertEqual(self.unprotect(protect(self.kestro, "")), {"ok": ""})
        for stream in (self.kestro.stdout(), self.kestro.stderr()):
            self.assertNotIn(SECRET, stream)

    def test_malformed_hex(self):
        sealed = protect(self.kestro, "x")
        self.assertEqual(self.unprotect(sealed[:-1]), {"error": "odd-length hex"})
        self.assertEqual(self.unprotect("zz" + sealed), {"error": "invalid digit found in string"})
        flipped = sealed[:-2] + ("00" if sealed[-2:] != "00" else "01")
        self.assertEqual(self.unprotect(flipped), {"error": UNPROTECT_ERROR})

    def test_the_master_key_file_is_the_users_alone_and_outlives_the_program(self):
        data = self.kestro.environment["XDG_DATA_HOME"]
        sealed = protect(self.kestro, "kept")
        key = os.path.join(data, "kestro", "master.key")
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        self.assertEqual(os.stat(key).st_uid, os.getuid())
        self.assertEqual(os.path.getsize(key), 32)

        restarted = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
        try:
            self.assertEqual(self.unprotect(sealed, restarted), {"ok": "kept"})
        finally:
            restarted.stop()

    def test_a_damaged_key_file_is_set_aside_and_keys_sealed_after_it_outlive_the_program(self):
        # A key file cut short opens nothing any more; keys the user enters afterwards must still
        # be there after a restart, and the damaged file is kept, not deleted.
        data = tempfile.mkdtemp(prefix="kestro-data.")
        self.addCleanup(shutil.rmtree, data, True)
        os.makedirs(os.path.join(data, "kestro"), mode=0o700)
        key = os.path.join(data, "kestro", "master.key")
        with open(key, "wb") as f:
            f.write(b"cut short")
        os.chmod(key, 0o600)

        first = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
        try:
            sealed = protect(first, "entered after the damage")
        finally:
            first.stop()
        self.assertEqual(os.path.getsize(key), 32)
        with open(key + ".damaged", "rb") as f:
            self.assertEqual(f.read(), b"cut short")

        restarted = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
        try:
            self.assertEqual(self.unprotect(sealed, restarted), {"ok": "entered after the damage"})
        finally:
            restarted.stop()

    def test_a_link_or_named_pipe_in_the_key_files_place_is_set_aside_for_a_new_key(self):
        # A named pipe there held every secret command for good; a link made every key the user
        # entered fail with a name from another system. Either is moved aside as it is, a new key
        # takes its place, and keys sealed from then on outlive the program.
        for kind, described in (("symbolic link", "a symbolic link"),
                                ("named pipe", "a named pipe (FIFO)")):
            with self.subTest(kind):
                data = tempfile.mkdtemp(prefix="kestro-data.")
                self.addCleanup(shutil.rmtree, data, True)
                os.makedirs(os.path.join(data, "kestro"), mode=0o700)
                key = os.path.join(data, "kestro", "master.key")
                elsewhere = os.path.join(data, "elsewhere.key")
                if kind == "symbolic link":
                    with open(elsewhere, "wb") as f:
                        f.write(b"k" * 32)
                    os.symlink(elsewhere, key)
                else:
                    os.mkfifo(key, 0o600)

                first = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
                try:
                    answer = first.invoke("protect_secret", {"plaintext": "entered after"})
                    self.assertIn("ok", answer, answer)
                    self.assertIn(f"The master key file {key} is {described}: it was moved to "
                                  f"{key}.damaged", first.stdout())
                finally:
                    first.stop()
                self.assertTrue(stat.S_ISREG(os.lstat(key).st_mode))
                self.assertEqual(os.path.getsize(key), 32)
                aside = os.lstat(key + ".damaged").st_mode
                self.assertTrue(stat.S_ISLNK(aside) if kind == "symbolic link" else stat.S_ISFIFO(aside))
                if kind == "symbolic link":
                    with open(elsewhere, "rb") as f:
                        self.assertEqual(f.read(), b"k" * 32, "what the link points to stays")

                restarted = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
                try:
                    self.assertEqual(self.unprotect(answer["ok"], restarted), {"ok": "entered after"})
                finally:
                    restarted.stop()

    def test_a_key_place_that_cannot_be_cleared_fails_naming_the_file_and_why(self):
        data = tempfile.mkdtemp(prefix="kestro-data.")
        self.addCleanup(shutil.rmtree, data, True)
        folder = os.path.join(data, "kestro")
        os.makedirs(folder, mode=0o700)
        os.symlink(os.path.join(data, "elsewhere.key"), os.path.join(folder, "master.key"))
        if os.geteuid() == 0:
            os.chown(folder, 65534, 65534)
            expected = f"could not seal the secret: the folder {folder} belongs to another user (uid 65534)"
        else:
            os.chmod(folder, 0o500)
            self.addCleanup(os.chmod, folder, 0o700)
            expected = (f"could not seal the secret: the master key file {folder}/master.key is a "
                        "symbolic link and cannot be moved aside: Permission denied")
        kestro = Kestro(env={**NO_BUS, "XDG_DATA_HOME": data}).wait_loaded()
        try:
            self.assertEqual(kestro.invoke("protect_secret", {"plaintext": "k"}), {"error": expected})
        finally:
            kestro.stop()

    def test_a_blob_made_under_another_users_key_is_refused(self):
        other = Kestro(env=NO_BUS).wait_loaded()
        try:
            foreign = protect(other, "not yours")
        finally:
            other.stop()
        self.assertEqual(self.unprotect(foreign), {"error": UNPROTECT_ERROR})


class SecretServiceTest(unittest.TestCase):
    """A session bus and an unlocked gnome-keyring of the test's own."""

    def setUp(self):
        require_display(self)
        if shutil.which("gnome-keyring-daemon") is None:
            self.fail("gnome-keyring-daemon is missing: run scripts/install-deps.sh --with-test-tools")
        self.home = tempfile.mkdtemp(prefix="kestro-keyring.")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, HOME=self.home,
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_RUNTIME_DIR=self.home)
        self.keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.keyring.stdin.write("keyring password for the test")
        self.keyring.stdin.close()
        wait_for(lambda: os.path.exists(os.path.join(self.home, "data", "keyrings", "login.keyring")),
                 what="the unlocked login keyring")

    def tearDown(self):
        self.keyring.send_signal(signal.SIGCONT)
        for process in (self.keyring, self.bus):
            end_process(process)
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_stalled_secret_service_never_holds_up_other_page_calls(self):
        self.keyring.send_signal(signal.SIGSTOP)  # it holds its bus name but answers nothing
        kestro = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": self.address}).wait_loaded()
        try:
            order, others_ms = kestro.eval("""
                const bridge = window.__KESTRO_BRIDGE__;
                const order = [];
                const sealed = bridge.invoke('protect_secret', {plaintext: 'k'})
                    .then(() => order.push('protect'), () => order.push('protect failed'));
                const started = performance.now();
                for (let i = 0; i < 3; i++) {
                  await bridge.invoke('is_own_window', {hwndVal: 0});
                  order.push('other');
                }
                const othersMs = performance.now() - started;
                await sealed;
                return [order, othersMs];""")
            # While the keyring does not answer, sealing may wait on it (each call to it is given
            # up after 5 s; the main page's own start-up may have spent part of that wait
            # already), but the other calls never wait behind it.
            self.assertEqual(sorted(order), ["other", "other", "other", "protect"])
            self.assertLess(others_ms, 2500, order)
        finally:
            kestro.stop()

    def test_the_key_lives_in_the_secret_service_and_serves_every_instance(self):
        first = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": self.address}).wait_loaded()
        try:
            sealed = protect(first, SECRET)
            data = first.environment["XDG_DATA_HOME"]
            self.assertFalse(os.path.exists(os.path.join(data, "kestro", "master.key")))
        finally:
            first.stop()
        # Another data directory, the same keyring: the same key.
        second = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": self.address}).wait_loaded()
        try:
            self.assertEqual(second.invoke("unprotect_secret", {"hex": sealed}), {"ok": SECRET})
        finally:
            second.stop()


if __name__ == "__main__":
    unittest.main()
