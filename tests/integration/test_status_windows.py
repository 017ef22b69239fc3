"""The status pill and the review popup on a real screen (1920 x 1080, no panels): where they
appear, who has the focus, what clicks and focus changes do, and closing windows with Alt+F4."""

import time
import unittest

from harness import (Kestro, KestroTestCase, OtherProgram, active_window, move_pointer,
                     require_display, wait_for, window_frame, xdotool)

REVIEW = {"source": "halo dunia", "result": "hello world", "mode": "translate",
          "targetHwnd": 0, "elapsedMs": 812, "streaming": False}


def show_review(kestro):
    """Sends a review and waits until the review page has presented it at its own height, so
    that a presentation the test makes next is the last one. A review page that has only just
    loaded may not listen yet (its subscriptions are made after its load event), so a review
    that is not presented is sent again."""
    presented = kestro.stdout().count("[Kestro Review] Presented at ")
    deadline = time.monotonic() + 20.0
    while True:
        result = kestro.invoke("show_review_window", REVIEW)
        try:
            wait_for(lambda: kestro.stdout().count("[Kestro Review] Presented at ") > presented,
                     timeout=3.0, what="the page's own presentation")
            return result
        except AssertionError:
            if time.monotonic() > deadline:
                raise


class StatusWindowTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Another program's window under the bottom centre of the screen, with the focus.
        cls.editor = OtherProgram("kestro-it-editor", geometry="800x500+560+580")

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.windows = self.kestro.windows()
        self.editor.activate()
        self.kestro.listen("review-dismissed")
        self.kestro.listen("overlay-start", window="overlay")

    def frame(self, label):
        return window_frame(self.windows[label]["xid"])

    def wait_hidden(self, label, timeout=10.0):
        wait_for(lambda: not self.frame(label)[4], timeout=timeout, what=f"{label} hidden")

    # -- the status pill -----------------------------------------------------------------------
    def test_the_pill_shows_bottom_centre_without_the_focus_and_lets_clicks_through(self):
        self.assertEqual(self.kestro.invoke("show_overlay_window", {"mode": "refine"}), {"ok": None})
        wait_for(lambda: self.frame("overlay")[4], what="overlay shown")
        x, y, width, height, _ = self.frame("overlay")
        self.assertEqual((width, height), (280, 96))
        self.assertEqual((x, y), ((1920 - 280) // 2, 1080 - 96 - 12))
        self.assertEqual(active_window(), self.editor.xid)
        self.assertEqual(self.kestro.wait_received("overlay-start", 1, window="overlay")[-1],
                         "refine")
        self.assertIn("[Kestro Backend] Status overlay shown (mode: refine)\n", self.kestro.stdout())

        move_pointer(x + width // 2, y + height // 2)
        xdotool("click", "1")
        wait_for(lambda: "ButtonPress event" in self.editor.output(), what="click at the editor")
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        self.wait_hidden("overlay")

    def test_the_pill_hides_after_the_statuss_delay_unless_shown_again(self):
        self.kestro.invoke("show_overlay_window")
        requested = time.monotonic()
        self.kestro.invoke("hide_overlay_window", {"status": "notice", "label": "Nothing to do"})
        time.sleep(0.8)
        # Hidden counts against the 1.5 s only when it was seen within 1.5 s of the request: on a
        # loaded machine the look itself may come later than that.
        if not self.frame("overlay")[4]:
            self.assertGreaterEqual(time.monotonic() - requested, 1.5,
                                    "notice keeps the pill up for 1.5 s")
        self.wait_hidden("overlay", timeout=10)

        self.kestro.invoke("show_overlay_window")
        self.kestro.invoke("hide_overlay_window", {"status": "ok"})
        self.kestro.invoke("show_overlay_window")  # newer than the pending hide
        time.sleep(0.8)
        self.assertTrue(self.frame("overlay")[4], "a newer show keeps the pill")
        self.kestro.invoke("hide_overlay_window", {"status": "ok"})
        self.wait_hidden("overlay")

    # -- the review popup ----------------------------------------------------------------------
    def present(self, pointer=(700, 300), height=300):
        move_pointer(*pointer)
        self.assertEqual(show_review(self.kestro), {"ok": None})
        self.assertEqual(self.kestro.invoke("present_review_window", {"contentHeight": height},
                                            window="review"), {"ok": None})
        return time.monotonic()

    def test_the_popup_is_placed_beside_the_pointer_and_focused(self):
        self.present(pointer=(700, 300), height=300)
        wait_for(lambda: self.frame("review")[:5] == (716, 316, 420, 300, True),
                 what="review shown beside the pointer at the asked height")
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="review focused")
        self.assertIn("[Kestro Review] Presented at 420x300 px\n", self.kestro.stdout())
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")

    def test_the_popup_flips_near_the_bottom_right_corner(self):
        self.present(pointer=(1800, 1000), height=100)
        wait_for(lambda: self.frame("review")[:4] == (1800 - 16 - 420, 1000 - 16 - 150, 420, 150),
                 what="flipped popup")
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")

    def test_another_window_activated_after_arming_dismisses_the_popup(self):
        before = len(self.kestro.received("review-dismissed"))
        self.present()
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="review focused")
        time.sleep(0.5)
        self.editor.activate()
        self.wait_hidden("review")
        self.assertEqual(self.kestro.wait_received("review-dismissed", before + 1)[before:], [None])
        time.sleep(0.3)
        self.assertEqual(len(self.kestro.received("review-dismissed")), before + 1)
        self.assertIn("[Kestro Review] Dismissed by click outside\n", self.kestro.stdout())

    def test_another_window_activated_before_arming_keeps_the_popup(self):
        # The rule: a focus loss that comes before the arming (250 ms after a presentation) is no
        # dismissal. Whether the activation came that early is a precondition, not the result:
        # it holds when the activation was done within 250 ms of the request that presented,
        # and a run where the loaded machine was slower proves nothing and is made again.
        for _ in range(10):
            self.present()
            # Closed and presented again by the test alone: the page's own presentation, and
            # its arming, belong to a review that is over.
            self.kestro.invoke("close_review_window", window="review")
            self.wait_hidden("review")
            before = len(self.kestro.received("review-dismissed"))
            requested = time.monotonic()
            self.kestro.invoke("present_review_window", {"contentHeight": 300}, window="review")
            wait_for(lambda: active_window() == self.windows["review"]["xid"], what="review focused")
            self.editor.activate()
            if time.monotonic() - requested < 0.25:
                break
        else:
            self.skipTest("no activation within the arming delay in 10 runs: the machine is too busy")
        time.sleep(0.6)  # past the arming: a dismissal would have come by now
        self.assertTrue(self.frame("review")[4])
        self.assertEqual(len(self.kestro.received("review-dismissed")), before)
        self.kestro.invoke("close_review_window", window="review")
        self.wait_hidden("review")

    def test_closing_the_popup_gives_the_focus_back_without_a_dismissal(self):
        before = len(self.kestro.received("review-dismissed"))
        self.present()
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="review focused")
        time.sleep(0.4)  # armed
        self.assertEqual(self.kestro.invoke("close_review_window",
                                            {"restoreHwnd": self.editor.xid}, window="review"),
                         {"ok": None})
        self.wait_hidden("review")
        wait_for(lambda: active_window() == self.editor.xid, what="focus back at the editor")
        time.sleep(0.3)
        self.assertEqual(len(self.kestro.received("review-dismissed")), before)

    # -- closing windows -----------------------------------------------------------------------
    def test_alt_f4_hides_the_popup_and_it_can_be_presented_again(self):
        self.present()
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="review focused")
        xdotool("key", "alt+F4")
        self.wait_hidden("review")
        self.assertIn("review", self.kestro.windows())
        self.present()
        wait_for(lambda: self.frame("review")[4], what="review shown again")
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")

    def test_the_main_windows_close_hides_it_and_the_program_keeps_running(self):
        main = self.windows["main"]["xid"]
        xdotool("windowactivate", "--sync", main)
        xdotool("key", "alt+F4")
        wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="main hidden")
        self.assertIsNone(self.kestro.process.poll())
        self.assertEqual(self.kestro.windows()["main"]["xid"], main)
        self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": main}), {"ok": True})
        self.assertNotIn("Main window hidden to System Tray", self.kestro.stdout())


class ScaledStatusWindowTest(unittest.TestCase):
    """At a scale of 2 the placement works in physical pixels: sizes and margins double."""

    def setUp(self):
        require_display(self)
        self.kestro = Kestro(env={"GDK_SCALE": "2"}).wait_loaded()
        self.windows = self.kestro.windows()

    def tearDown(self):
        self.kestro.stop()

    def test_pill_and_popup_are_placed_in_physical_pixels(self):
        self.kestro.invoke("show_overlay_window")
        overlay = self.windows["overlay"]["xid"]
        wait_for(lambda: window_frame(overlay)[4], what="overlay shown")
        self.assertEqual(window_frame(overlay)[:4], ((1920 - 560) // 2, 1080 - 192 - 24, 560, 192))

        move_pointer(700, 300)
        show_review(self.kestro)
        self.kestro.invoke("present_review_window", {"contentHeight": 300}, window="review")
        review = self.windows["review"]["xid"]
        wait_for(lambda: window_frame(review)[:4] == (732, 332, 840, 600),
                 what="review at twice the size")
        self.assertIn("[Kestro Review] Presented at 840x600 px\n", self.kestro.stdout())


class ZoomedStatusWindowTest(unittest.TestCase):
    """With a font resolution of 144 dpi (Xft.dpi, or GDK_DPI_SCALE 1.5 as here) WebKit draws a
    page's pixel 1.5 screen pixels wide: the windows grow with it, so that every page gets the
    room it was defined with and the popup its measured height, buttons included."""

    def setUp(self):
        require_display(self)
        self.kestro = Kestro(env={"GDK_DPI_SCALE": "1.5"}).wait_loaded()
        self.windows = self.kestro.windows()

    def tearDown(self):
        self.kestro.stop()

    def page_size(self, window):
        return tuple(self.kestro.eval("return [innerWidth, innerHeight];", window=window))

    def test_windows_give_their_pages_the_defined_size(self):
        # 1.5 x 760 and a title bar do not fit the 1080 px screen: the window manager cuts the
        # height, so only the width is the definition's.
        self.assertEqual(self.page_size("main")[0], 1120)
        self.kestro.invoke("show_overlay_window")
        overlay = self.windows["overlay"]["xid"]
        wait_for(lambda: window_frame(overlay)[4], what="overlay shown")
        self.assertEqual(window_frame(overlay)[:4], ((1920 - 420) // 2, 1080 - 144 - 18, 420, 144))
        self.assertEqual(self.page_size("overlay"), (280, 96))

        move_pointer(700, 300)
        show_review(self.kestro)
        self.kestro.invoke("present_review_window", {"contentHeight": 300}, window="review")
        review = self.windows["review"]["xid"]
        wait_for(lambda: window_frame(review)[:4] == (724, 324, 630, 450),
                 what="review at one and a half times the size")
        wait_for(lambda: self.page_size("review") == (420, 300), what="the page's own 420 x 300")
        self.assertIn("[Kestro Review] Presented at 630x450 px\n", self.kestro.stdout())

    def test_the_popup_shows_its_buttons_at_its_measured_height(self):
        show_review(self.kestro)
        review = self.windows["review"]["xid"]
        wait_for(lambda: window_frame(review)[4], what="review shown")
        wait_for(lambda: self.kestro.eval(
            "const foot = document.querySelector('.foot');"
            "return foot !== null && foot.getBoundingClientRect().bottom <= innerHeight;",
            window="review"), what="the footer's buttons inside the popup")


if __name__ == "__main__":
    unittest.main()
