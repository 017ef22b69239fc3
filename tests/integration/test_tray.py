"""The tray icon as a tray host sees it on the session bus: it registers with the host, carries
its tooltip, image and menu, changes with set_tray_state, and its menu shows the main window or
quits. Without a bus the program runs all the same."""

import unittest

from desktop_programs import Editor
from harness import Kestro, TestProvider, end_process, require_display, wait_for, window_frame, xdotool
from pipeline_driver import PipelineDriver
from sni_host import Item, SessionBus, Watcher, kestro_with_a_tray_host


def argb_of(pixmaps):
    (width, height, data), = pixmaps
    return width, height, bytes(data)


class TrayTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.bus = SessionBus()
        self.watcher = Watcher(self.bus)
        self.kestro = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address}).wait_loaded()
        _, service = wait_for(lambda: self.watcher.registered and self.watcher.registered[0],
                              what="the item to register")
        self.connection = self.bus.connect()
        self.item = Item(self.connection, service)

    def tearDown(self):
        self.kestro.stop()
        self.watcher.stop()
        self.bus.stop()

    def test_the_item_registers_with_tooltip_image_and_menu(self):
        self.assertEqual(self.item.property("ToolTip"), ("", [], "Kestro", ""))
        self.assertEqual(self.item.property("Title"), "Kestro")
        self.assertEqual(self.item.property("Status"), "Active")
        self.assertFalse(self.item.property("ItemIsMenu"))
        width, height, argb = argb_of(self.item.property("IconPixmap"))
        self.assertEqual((width, height, len(argb)), (32, 32, 32 * 32 * 4))
        self.assertEqual(argb[(28 * 32 + 4) * 4:(28 * 32 + 4) * 4 + 4], bytes([255, 0x27, 0x3E, 0x06]))
        self.assertEqual(list(self.item.menu_items()), ["Show Kestro Window", "Quit Kestro"])

    def test_set_tray_state_changes_image_and_tooltip(self):
        idle = argb_of(self.item.property("IconPixmap"))
        expected = {"busy": "Kestro - working", "recording": "Kestro - listening",
                    "idle": "Kestro"}
        images = {}
        for state, tooltip in expected.items():
            self.assertEqual(self.kestro.invoke("set_tray_state", {"state": state}), {"ok": None})
            wait_for(lambda: self.item.property("ToolTip")[2] == tooltip, what=tooltip)
            images[state] = argb_of(self.item.property("IconPixmap"))
        self.assertNotEqual(images["busy"], idle)
        self.assertNotEqual(images["recording"], images["busy"])
        self.assertEqual(images["idle"], idle)

    def test_the_tray_shows_working_while_a_hotkey_run_is_busy(self):
        provider = TestProvider()
        editor = Editor("tray-busy", "Selamat pagi")
        try:
            driver = PipelineDriver(self.kestro)
            driver.use_provider(provider.base("slow"))
            editor.activate()
            editor.select_last_words(1)
            xdotool("key", "ctrl+alt+1")
            wait_for(lambda: self.item.property("ToolTip")[2] == "Kestro - working",
                     timeout=20, what="the busy tray")
            wait_for(lambda: any(line.startswith("Replaced (") for line in driver.lines()),
                     timeout=30, what="the run to end")
            wait_for(lambda: self.item.property("ToolTip")[2] == "Kestro", what="the idle tray")
        finally:
            editor.close()
            provider.stop()

    def test_activation_and_the_menus_show_bring_the_main_window_back_where_it_was(self):
        xid = self.kestro.windows()["main"]["xid"]
        for place, show in (((180, 120), lambda: self.item.call("Activate", 0, 0)),
                            ((430, 250), lambda: self.item.click_menu(self.item.menu_items()["Show Kestro Window"]))):
            xdotool("windowmove", "--sync", xid, *place)
            before = window_frame(xid)[:2]
            self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
            wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="main hidden")
            show()
            wait_for(lambda: self.kestro.windows()["main"]["visible"] and window_frame(xid)[4], what="main shown")
            try:
                wait_for(lambda: window_frame(xid)[:2] == before, timeout=3, what="the window's place")
            except AssertionError:
                self.assertEqual(window_frame(xid)[:2], before, "the window comes back where it was hidden")

    def test_a_tray_host_started_again_gets_the_item_back_as_it_is_now(self):
        # The panel restarted (or started after the program, at login): the item registers
        # again, with the state it has now and its menu.
        self.assertEqual(self.kestro.invoke("set_tray_state", {"state": "busy"}), {"ok": None})
        self.watcher.stop()
        self.watcher = Watcher(self.bus)
        _, service = wait_for(lambda: self.watcher.registered and self.watcher.registered[0],
                              what="the item to register again")
        item = Item(self.connection, service)
        self.assertEqual(item.property("ToolTip")[2], "Kestro - working")
        self.assertEqual(list(item.menu_items()), ["Show Kestro Window", "Quit Kestro"])

    def test_the_menus_quit_ends_the_program_with_0(self):
        self.item.click_menu(self.item.menu_items()["Quit Kestro"])
        self.assertEqual(self.kestro.process.wait(timeout=20), 0)


class SessionBusGoneTest(unittest.TestCase):
    """The session bus ends before the program does (restarted, or gone first at logout): only
    the tray goes with it."""

    def test_the_hotkeys_still_run_after_the_session_bus_went_away(self):
        require_display(self)
        kestro, bus, watcher = kestro_with_a_tray_host(self)
        provider = TestProvider()
        self.addCleanup(provider.stop)
        editor = Editor("tray-bus-gone", "Selamat pagi")
        self.addCleanup(editor.close)
        wait_for(lambda: watcher.registered, what="the item to register")
        end_process(bus.process)

        driver = PipelineDriver(kestro)
        driver.use_provider(provider.base())
        editor.activate()
        editor.select_last_words(1)
        xdotool("key", "ctrl+alt+1")
        wait_for(lambda: kestro.process.poll() is not None
                 or any(line.startswith("Replaced (") for line in driver.lines()),
                 timeout=30, what="the run to end")
        self.assertIsNone(kestro.process.poll(), kestro.last_lines())
        wait_for(lambda: editor.text().endswith("[test reply] pagi"), what="the reply pasted")


class NoTrayHostTest(unittest.TestCase):
    def test_without_a_session_bus_the_program_runs_and_its_tray_state_answers(self):
        require_display(self)
        kestro = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": ""}).wait_loaded()
        try:
            self.assertEqual(kestro.invoke("set_tray_state", {"state": "busy"}), {"ok": None})
            self.assertIsNone(kestro.process.poll())
        finally:
            kestro.stop()


if __name__ == "__main__":
    unittest.main()
