"""Menus and tray icons that a page makes through the real bridge: a tray icon of its own beside
the program's, as a tray host on a private session bus sees it, its menu following the page's
changes, clicks reaching the page; and a menu popped up over the page's window."""

import base64
import subprocess
import unittest

from harness import Kestro, require_display, wait_for, xdotool
from sni_host import Item, SessionBus, Watcher


class PageMenusTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.bus = SessionBus()
        self.watcher = Watcher(self.bus)
        self.kestro = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address}).wait_loaded()
        wait_for(lambda: self.watcher.registered, timeout=30,
                 what="the program's own item to register")
        self.connection = self.bus.connect()

    def tearDown(self):
        self.kestro.stop()
        self.watcher.stop()
        self.bus.stop()

    def call(self, op, args=None, window="main"):
        answer = self.kestro.invoke(op, args or {}, window=window)
        self.assertIn("ok", answer, f"{op}: {answer}")
        return answer["ok"]

    @staticmethod
    def visible_windows():
        try:
            return set(xdotool("search", "--onlyvisible", "--name", ".*").split())
        except subprocess.CalledProcessError:
            return set()

    def menu_item(self, text, **options):
        return self.call("menu.new", {"kind": options.pop("kind", "MenuItem"),
                                      "options": {"text": text, **options}})["rid"]

    def test_a_page_tray_shows_its_icon_and_menu_and_hears_clicks(self):
        own_sender, own_service = self.watcher.registered[0]
        own = Item(self.connection, own_service)
        own_menu = own.menu_items()

        icon = self.call("image.new", {"rgba": base64.b64encode(bytes([10, 20, 30, 255] * 4)).decode(),
                                       "width": 2, "height": 2})
        hello = self.menu_item("Hello", id="hello")
        wrap = self.menu_item("Wrap", id="wrap", kind="CheckMenuItem")
        more = self.call("menu.new", {"kind": "Submenu", "options": {"text": "More", "items": [wrap]}})["rid"]
        menu = self.call("menu.new", {"kind": "Menu", "options": {"items": [hello, more]}})["rid"]
        tray = self.call("tray.new", {"options": {"id": "page-tray", "icon": icon, "menu": menu,
                                                  "tooltip": "Page tip", "title": "Page"}})
        self.assertEqual(tray["id"], "page-tray")

        sender, path = wait_for(lambda: len(self.watcher.registered) > 1 and self.watcher.registered[1],
                                timeout=30, what="the page's item to register")
        self.assertEqual(sender, own_sender)
        item = Item(self.connection, sender, path)
        self.assertEqual(item.property("Title"), "Page")
        self.assertEqual(item.property("Id"), "id.kestro.desktop.page.page-tray")
        self.assertEqual(item.property("ToolTip"), ("", [], "Page tip", ""))
        (width, height, argb), = item.property("IconPixmap")
        self.assertEqual((width, height, bytes(argb[:4])), (2, 2, bytes([255, 10, 20, 30])))
        layout = item.menu_layout()
        self.assertEqual([entry[1].get("label") for entry in layout], ["Hello", "More"])
        self.assertEqual(layout[1][2][0][1].get("toggle-type"), "checkmark")

        # The page changes an item: the host sees the new text.
        self.call("menu.set_text", {"rid": hello, "text": "Hallo"})
        wait_for(lambda: "Hallo" in item.menu_items(), timeout=30,
                 what="the changed text in the tray menu")

        self.kestro.listen("menu-event")
        self.kestro.listen("tray-event")
        item.click_menu(item.menu_items()["Hallo"])
        self.assertEqual(self.kestro.wait_received("menu-event", 1, timeout=30), [{"id": "hello"}])
        item.call("Activate", 0, 0)
        self.assertEqual(self.kestro.wait_received("tray-event", 1, timeout=30)[0],
                         {"id": "page-tray", "type": "Click", "button": "Left", "button_state": "Up"})

        # The program's own item is as it was.
        self.assertEqual(own.menu_items(), own_menu)
        self.assertEqual(own.property("Title"), "Kestro")

        self.call("tray.set_visible", {"rid": tray["rid"], "visible": False})
        wait_for(lambda: item.property("Status") == "Passive", timeout=30,
                 what="the page's item to hide")
        self.assertEqual(self.call("tray.remove_by_id", {"id": "page-tray"}), True)
        self.assertEqual(own.property("Status"), "Active")

    def test_a_menu_pops_up_over_the_page_and_its_choice_reaches_the_page(self):
        first = self.menu_item("First", id="first")
        menu = self.call("menu.new", {"kind": "Menu", "options": {"items": [first]}})["rid"]
        self.kestro.listen("menu-event")
        # The menu holds the keyboard while it is open: the first item is chosen with the keys.
        before = self.visible_windows()
        self.assertIsNone(self.call("menu.popup", {"rid": menu, "at": {"x": 20, "y": 20}}))
        wait_for(lambda: self.visible_windows() - before, timeout=30, what="the pop-up menu")
        xdotool("key", "--clearmodifiers", "Down")
        xdotool("key", "--clearmodifiers", "Return")
        self.assertEqual(self.kestro.wait_received("menu-event", 1, timeout=30), [{"id": "first"}])


if __name__ == "__main__":
    unittest.main()
