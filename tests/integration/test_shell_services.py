"""The shell services a page reaches through the real bridge: the link opener (through a
stand-in for the desktop's default handler), the log-in launch entry, page-registered global
shortcuts, resources.close, the refused clipboard, and process.restart."""

import json
import os
import stat
import tempfile
import unittest

from harness import Kestro, KestroTestCase, require_display, wait_for

# Records each argument it is started with on a line of its own, as the desktop's xdg-open
# would receive them.
FAKE_XDG_OPEN = """#!/bin/sh
for argument in "$@"; do printf '%s\\n' "$argument" >> "$KESTRO_TEST_OPENED"; done
printf -- '--\\n' >> "$KESTRO_TEST_OPENED"
"""


class ShellServicesTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = tempfile.mkdtemp(prefix="kestro-it-tools.")
        cls.opened = os.path.join(cls.tools, "opened.log")
        opener = os.path.join(cls.tools, "xdg-open")
        with open(opener, "w") as f:
            f.write(FAKE_XDG_OPEN)
        os.chmod(opener, stat.S_IRWXU)
        super().setUpClass()

    @classmethod
    def kestro_env(cls):
        return {"PATH": cls.tools + ":" + os.environ.get("PATH", ""),
                "KESTRO_TEST_OPENED": cls.opened}

    def opened_arguments(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().split("--\n")[:-1]

    def test_the_link_opener_passes_an_admitted_url_as_one_argument(self):
        url = "https://example.com/search?q=a;b&c=$(touch%20/tmp/x)|d"
        self.assertEqual(self.kestro.invoke("opener.open_url", {"url": url}), {"ok": None})
        wait_for(lambda: self.opened_arguments(), what="the default handler to start")
        self.assertEqual(self.opened_arguments()[-1], url + "\n")

        for refused in ("file:///etc/passwd", "/usr/bin/xterm", "smb://host/share"):
            with self.subTest(url=refused):
                answer = self.kestro.invoke("opener.open_url", {"url": refused})
                self.assertEqual(answer, {"error": f"url not allowed on the configured scope: {refused}"})
        self.assertIn("error", self.kestro.invoke("opener.open_url",
                                                  {"url": "https://example.com/", "with": "xterm"}))
        self.assertEqual(len(self.opened_arguments()), 1)

    def test_log_in_launch_writes_and_removes_an_autostart_entry(self):
        entry = os.path.join(self.kestro.home, "config", "autostart", "Kestro.desktop")
        self.assertEqual(self.kestro.invoke("autostart.is_enabled"), {"ok": False})
        self.assertEqual(self.kestro.invoke("autostart.enable"), {"ok": None})
        self.assertEqual(self.kestro.invoke("autostart.is_enabled"), {"ok": True})
        with open(entry) as f:
            lines = f.read().splitlines()
        binary = os.path.realpath(os.environ["KESTRO_BINARY"])
        self.assertIn(f"Exec={binary} --autostart", lines)
        self.assertIn("Type=Application", lines)
        self.assertEqual(self.kestro.invoke("autostart.disable"), {"ok": None})
        self.assertFalse(os.path.exists(entry))
        self.assertEqual(self.kestro.invoke("autostart.is_enabled"), {"ok": False})

    def test_pages_may_register_shortcuts_but_never_touch_the_clipboard(self):
        self.assertEqual(self.kestro.invoke("global_shortcut.register", {"shortcuts": ["Ctrl+Alt+7"]}),
                         {"ok": None})
        self.assertEqual(self.kestro.invoke("global_shortcut.unregister", {"shortcuts": ["Ctrl+Alt+7"]}),
                         {"ok": None})
        self.assertIn("not a shortcut", self.kestro.invoke(
            "global_shortcut.register", {"shortcuts": ["Ctrl+Alt+"]})["error"])
        for op in ("clipboard.read_text", "clipboard.write_text", "global_shortcut.is_registered",
                   "process.exit"):
            with self.subTest(operation=op):
                self.assertEqual(self.kestro.invoke(op, {"text": "x"}),
                                 {"error": f"Command {op} not allowed by ACL"})

    def test_resources_close_releases_a_request_handle(self):
        answer = self.kestro.eval("""
            const bridge = window.__KESTRO_BRIDGE__;
            const rid = await bridge.invoke('http.fetch', {url: 'http://127.0.0.1:9/'});
            await bridge.invoke('resources.close', {rid});
            let after;
            try { await bridge.invoke('http.fetch_send', {rid}); } catch (e) { after = String(e); }
            let again;
            try { await bridge.invoke('resources.close', {rid}); } catch (e) { again = String(e); }
            return {rid, after, again};""")
        self.assertEqual(answer["after"], f"unknown request id {answer['rid']}")
        self.assertEqual(answer["again"], f"resource id {answer['rid']} is invalid")


class RestartTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.kestro = Kestro().wait_loaded()

    def tearDown(self):
        self.kestro.stop()

    def test_restart_starts_the_program_again_in_the_same_process(self):
        pid = self.kestro.process.pid
        loads = self.kestro.page_loads()
        # Asked a moment after this script has answered: the program ends before the page could.
        self.kestro.eval("setTimeout(() => window.__KESTRO_BRIDGE__.invoke('process.restart')"
                         ".catch(() => {}), 100); return 1;")
        self.kestro.wait_restarted(loads)
        self.assertEqual(self.kestro.process.pid, pid)
        self.assertEqual(self.kestro.invoke("app.version"), {"ok": "0.3.1"})
        # One instance runs, and it holds the single-instance lock again: a later launch hands over.
        later = Kestro(home=self.kestro.home)
        try:
            self.assertEqual(later.process.wait(timeout=30), 0)
        finally:
            later.stop(keep_home=True)


if __name__ == "__main__":
    unittest.main()
