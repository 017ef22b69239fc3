"""An update on offer in the main window of the real program: the main page's own first check
finds a newer version on a local update host, and the header badge, the sidebar notice and the
Preferences page's Updates card say so in their own words; snapshots of them, light and dark,
join the other main-window artefacts. A program that its user cannot replace is left to the
package manager that installed it."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import Kestro, require_display, wait_for
from main_window import MainWindow, artefact_dir
from test_main_window_look import LAYOUT_PROBLEMS
from update_host import OfferedUpdate

NEW_VERSION = "9.9.0"
NOTES = "Faster start.\nFewer clicks."

BOX = """
const r = document.querySelector(SELECTOR).getBoundingClientRect();
return [r.left, r.top, r.width, r.height, innerWidth];
"""

# How many lines an element's text takes on screen.
RENDERED_LINES = """
const range = document.createRange();
range.selectNodeContents(document.querySelector(SELECTOR));
return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
"""


class UpdateOfferedTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.work = tempfile.mkdtemp(prefix="kestro-it-update-offered.")
        self.update = OfferedUpdate(self.work, version=NEW_VERSION, notes=NOTES)
        self.manifest = os.path.join(self.update.host.folder, "latest.json")
        self.kestro = None
        self.shots = artefact_dir()

    def start(self, binary=None):
        self.kestro = Kestro(env=self.update.env(), binary=binary).wait_loaded()
        self.window = MainWindow(self.kestro)

    def tearDown(self):
        if self.kestro:
            self.kestro.stop()
        self.update.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def shoot(self, name, cut=None):
        """The whole window; with cut = (selector, name) also that element alone, cut from it."""
        w = self.window
        # Two frames, so the enter animation of what just appeared has ended.
        w.eval("await new Promise(r => setTimeout(r, 250)); return true;")
        path = os.path.join(self.shots, name + ".png")
        self.kestro.snapshot(path)
        self.assertGreater(os.path.getsize(path), 10_000, path)
        if cut is None:
            return
        selector, cut_name = cut
        picture = GdkPixbuf.Pixbuf.new_from_file(path)
        left, top, width, height, inner_width = w.eval(BOX.replace("SELECTOR", json.dumps(selector)))
        scale = picture.get_width() / inner_width
        x, y = max(0, int(left * scale)), max(0, int(top * scale))
        width = min(int(width * scale), picture.get_width() - x)
        height = min(int(height * scale), picture.get_height() - y)
        picture.new_subpixbuf(x, y, width, height).savev(
            os.path.join(self.shots, cut_name + ".png"), "png", [], [])

    def check_badge_and_notice(self):
        w = self.window
        self.assertEqual(w.text("#update-badge"), f"Update {NEW_VERSION}")
        self.assertEqual(w.attr("#update-badge", "data-tone"), "accent")
        self.assertEqual(w.text("#update-notice .update-notice-title"), f"Kestro {NEW_VERSION} available")
        self.assertEqual(w.text("#update-notice .update-notice-link"), "What's new")
        self.assertEqual(w.attr("#update-notice .update-notice-icon", "title"),
                         f"Kestro {NEW_VERSION} is available")
        # The notice sits above the theme button in the navigation's foot; the badge before "Ready".
        self.assertEqual(w.eval("return [...document.querySelector('.nav-foot').children].map(e => e.id)"),
                         ["update-notice", "theme-toggle", "hide-to-tray"])
        self.assertEqual(w.eval("return [...document.querySelector('#update-badge').parentElement"
                                ".children].map(e => e.id)"), ["update-badge", "busy-badge"])

    def check_updates_card(self, current_version):
        w = self.window
        card = "#updates-card"
        self.assertEqual(w.text(f"{card} .card-title"), "Updates")
        self.assertEqual(w.text(f"{card} .card-sub"), f"Kestro {current_version}")
        self.assertEqual(w.attr(f"{card} .glyph", "data-tone"), "accent")
        self.assertEqual(w.texts(f"{card} .setting-title"),
                         [f"Kestro {NEW_VERSION}", "Check on startup", "Check automatically"])
        self.assertEqual(w.text("#update-status"), f"Version {NEW_VERSION} is ready to install.")
        self.assertEqual(w.text("#install-update"), "Install and restart")
        self.assertIn("btn-primary", w.attr("#install-update", "class"))
        self.assertFalse(w.exists("#check-updates"))
        # The notes keep their line break on screen: two lines of text, one above the other.
        self.assertEqual(w.text("#release-notes"), NOTES)
        self.assertEqual(w.eval(RENDERED_LINES.replace("SELECTOR", json.dumps("#release-notes"))), 2)

    def test_the_first_check_offers_the_update_everywhere(self):
        self.start()
        w = self.window
        w.finish_quick_start()
        current_version = self.kestro.invoke("app.version")["ok"]
        self.assertNotEqual(current_version, NEW_VERSION)

        w.wait("#update-badge", what="the first automatic check to offer the update", timeout=60)
        self.check_badge_and_notice()
        wait_for(lambda: f"Kestro {NEW_VERSION} is available — install it from Preferences"
                 in w.log_messages(), what="the log line of the found update")
        self.shoot("update-offered-light")

        w.click("#update-notice .update-notice-link")
        w.wait('.page-body[data-page="language"] #updates-card', what="the Preferences page")
        self.assertEqual(w.text("#page-title"), "Preferences")
        self.assertEqual(w.attr('.nav-item[aria-current="page"]', "data-page"), "language")
        self.check_updates_card(current_version)
        self.assertEqual(self.window.eval(LAYOUT_PROBLEMS), [])
        w.eval("document.querySelector('#updates-card').scrollIntoView({block: 'center'}); return true;")
        self.shoot("update-preferences-light", ("#updates-card", "update-card-light"))

        w.click("#theme-toggle")
        wait_for(lambda: w.eval("return document.documentElement.dataset.theme") == "dark", what="dark")
        w.eval("document.querySelector('#updates-card').scrollIntoView({block: 'center'}); return true;")
        self.check_updates_card(current_version)
        self.shoot("update-preferences-dark", ("#updates-card", "update-card-dark"))

        # The header badge leads to the same card.
        w.open_page("dashboard")
        self.check_badge_and_notice()
        self.shoot("update-offered-dark")
        w.click("#update-badge")
        w.wait('.page-body[data-page="language"] #updates-card', what="the Preferences page")

        # In the icon rail the notice is a round icon with a dot, still inside the window.
        w.open_page("dashboard")
        w.resize(900, 620)
        self.assertEqual(w.eval("return getComputedStyle(document.querySelector('.update-notice-text'))"
                                ".display"), "none")
        self.assertEqual(self.window.eval(LAYOUT_PROBLEMS), [])
        self.shoot("update-offered-900x620-dark")
        w.click("#theme-toggle")
        wait_for(lambda: w.eval("return document.documentElement.dataset.theme") == "light", what="light")
        self.shoot("update-offered-900x620-light")

    def read_only_copy(self):
        """A copy of the program in a folder this user cannot write to, as a system-wide install
        under /usr is for everyone but root: made read-only for root by a read-only bind mount."""
        folder = os.path.join(self.work, "system", "bin")
        os.makedirs(folder)
        shutil.copy2(os.environ["KESTRO_BINARY"], os.path.join(folder, "kestro"))
        if os.geteuid() != 0:
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
        else:
            mounted = subprocess.run(["mount", "--bind", folder, folder], capture_output=True)
            if mounted.returncode != 0:
                self.skipTest("no read-only folder to be had here: " + mounted.stderr.decode().strip())
            self.addCleanup(subprocess.run, ["umount", folder], check=True)
            subprocess.run(["mount", "-o", "remount,ro,bind", folder], check=True)
        return os.path.join(folder, "kestro")

    def test_a_program_this_user_cannot_replace_is_left_to_its_package_manager(self):
        self.start(binary=self.read_only_copy())
        w = self.window
        w.finish_quick_start()
        w.wait("#update-badge", what="the first automatic check to find the update", timeout=60)
        self.check_badge_and_notice()
        w.open_page("language")
        self.assertEqual(w.text("#update-status"), f"Version {NEW_VERSION} is available. "
                         "The package manager that installed Kestro updates it.")
        self.assertFalse(w.exists("#install-update"))
        self.assertEqual(w.text("#check-updates"), "Check now")
        self.assertEqual(self.kestro.invoke("updater.availability"),
                         {"ok": {"configured": True, "installable": False}})
        w.eval("document.querySelector('#updates-card').scrollIntoView({block: 'center'}); return true;")
        self.shoot("update-package-manager-light", ("#updates-card", "update-card-package-manager-light"))
        # Asked to install anyway, the service refuses before it fetches anything.
        found = self.kestro.invoke("updater.check")["ok"]
        refused = self.kestro.invoke("updater.download_and_install", {"rid": found["rid"]})
        self.assertIn("the package manager that installed it updates it", refused.get("error", ""))
        self.kestro.stop()  # before its folder is unmounted
        self.kestro = None

    def test_check_now_after_a_failed_first_check_offers_the_update(self):
        # The host has no manifest yet, so the first automatic check fails.
        os.rename(self.manifest, self.manifest + ".later")
        self.start()
        w = self.window
        w.finish_quick_start()
        w.open_page("language")
        self.assertEqual(w.texts("#updates-card .setting-title")[0], "Software update")
        failed = "Could not check for updates: "
        wait_for(lambda: (w.text("#update-status") or "").startswith(failed),
                 timeout=60, what="the first automatic check to fail, not " + repr(w.text("#update-status")))
        message = w.text("#update-status")[len(failed):]
        self.assertTrue(message.strip(), "the error message is missing")
        self.assertFalse(w.exists("#update-badge"))
        self.assertFalse(w.exists("#update-notice"))
        self.assertFalse(w.exists("#release-notes"))
        self.assertIsNone(w.attr("#updates-card .glyph", "data-tone"))
        self.assertEqual(w.text("#check-updates"), "Check now")
        w.open_page("dashboard")
        wait_for(lambda: "Update check failed: " + message in w.log_messages(),
                 what="the failed check in the log, among " + repr(w.log_messages()))

        w.open_page("language")
        os.rename(self.manifest + ".later", self.manifest)
        w.click("#check-updates")
        w.wait("#install-update", what="the manual check to offer the update", timeout=60)
        self.check_updates_card(self.kestro.invoke("app.version")["ok"])
        self.check_badge_and_notice()


if __name__ == "__main__":
    unittest.main()
