"""The main window as a screen reader reads it: the accessibility tree and events that the real
window gives over AT-SPI (the accessibility bus of the test session's own session bus)."""

import os
import time
import unittest

from accessibility import Atspi, GLib, accessibility_bus, find
from harness import KestroTestCase, OtherProgram, require_display, wait_for, xdotool
from main_window import MainWindow


def element_id(node):
    try:
        return (node.get_attributes() or {}).get("id")
    except GLib.Error:
        return None


def spoken_text(node):
    """What a screen reader reads out for an added node: its name, else its text."""
    try:
        return node.get_name() or Atspi.Text.get_text(node, 0, -1)
    except GLib.Error:
        return ""


class ScreenReaderTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        # The test session turns the accessibility bridge off for every program; this one is read,
        # on the bus this test reads.
        cls.bus = accessibility_bus()
        os.environ["AT_SPI_BUS_ADDRESS"] = cls.bus
        super().setUpClass()
        cls.main = MainWindow(cls.kestro)
        cls.main.finish_quick_start()
        cls.app = wait_for(lambda: next((app for app in cls.desktop_apps() if app.get_name() == "kestro"),
                                        None),
                           timeout=30, what="Kestro on the accessibility bus")

    @classmethod
    def kestro_env(cls):
        return {"NO_AT_BRIDGE": "0", "AT_SPI_BUS_ADDRESS": cls.bus}

    @staticmethod
    def desktop_apps():
        desktop = Atspi.get_desktop(0)
        return [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]

    def setUp(self):
        require_display(self)

    def accessible(self, wanted_id):
        return wait_for(lambda: find(self.app, lambda node: element_id(node) == wanted_id),
                        timeout=15, what=f"#{wanted_id} in the accessibility tree")

    def test_the_key_field_is_named_by_its_label_alone(self):
        self.main.open_page("providers")
        self.main.click('.tile[data-provider="groq"]')
        try:
            wait_for(lambda: self.accessible("api-key").get_name() == "Groq key", what="the name \"Groq key\"")
        except AssertionError as timeout:
            raise AssertionError(f"{timeout}; the key field reads {self.accessible('api-key').get_name()!r}") from None

    def test_the_busy_badge_tells_the_start_and_the_end_of_a_run(self):
        self.main.open_page("dashboard")
        badge = self.accessible("busy-badge")
        self.assertEqual(badge.get_role(), Atspi.Role.STATUS_BAR)
        heard = []

        def on_added(event):
            if element_id(event.source) == "busy-badge" and isinstance(event.any_data, Atspi.Accessible):
                heard.append(spoken_text(event.any_data))

        listener = Atspi.EventListener.new(on_added)
        listener.register("object:children-changed:add")
        # A run from the Dashboard starts three seconds after the click, and the user goes to
        # their app meanwhile: here a window with nothing selected, so the run copies from it for
        # a fifth of a second or more and ends on nothing selected. A run refused at once, with
        # the main window still in front, can be over before a screen reader on a busy machine
        # asks the added block for its text.
        other = OtherProgram("screen-reader-target")
        self.addCleanup(other.close)
        try:
            self.main.focus("#dashboard-page .run-button")
            xdotool("key", "Return")
            other.activate()
            context = GLib.MainContext.default()
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not (
                    any(text.startswith("Working") for text in heard) and heard[-1:] == ["Ready"]):
                while context.pending():
                    context.iteration(False)
                time.sleep(0.02)
        finally:
            listener.deregister("object:children-changed:add")
        self.assertTrue(any(text.startswith("Working") for text in heard), f"heard {heard}")
        self.assertEqual(heard[-1:], ["Ready"], f"heard {heard}")


if __name__ == "__main__":
    unittest.main()
