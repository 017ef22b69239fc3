"""The status pill and the review popup on a screen without a compositor: the X server shows the
transparent pixels of a window as black there, so the windows draw what lay under them instead
of sitting in black boxes; also when the compositor stops while they are shown."""

import json
import subprocess
import sys
import time
import unittest

from harness import (Kestro, OtherProgram, end_process, move_pointer, wait_for, window_frame,
                     xdotool)
from private_x_session import PrivateSessionTestCase, PrivateXSession
from test_status_windows import show_review

WHITE = [255, 255, 255]

# Reads screen pixels in a process of its own: GDK ends the process that holds a connection to
# an X server when that server goes away, as this test's own server does at its end.
READ_PIXELS = """
import json, sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
print(json.dumps([list(Gdk.pixbuf_get_from_window(root, x, y, 1, 1).get_pixels()[:3])
                  for x, y in json.loads(sys.argv[1])]))
"""


# The screen's pixels in a rectangle, row by row.
READ_AREA = """
import json, sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, width, height = json.loads(sys.argv[1])
area = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
data, n, stride = area.get_pixels(), area.get_n_channels(), area.get_rowstride()
print(json.dumps([[list(data[row * stride + col * n:row * stride + col * n + 3])
                   for col in range(width)] for row in range(height)]))
"""

# The time is hidden: it is the one part of the pill that would differ from show to show besides
# the beam turning along its rim.
TIMELESS_PILL = """
const style = document.createElement("style");
style.textContent = ".time { visibility: hidden }";
document.head.appendChild(style);
return true;
"""

# The box of the page's element that casts the window's shadow, and the shadow's colour.
SHADOWED_BOX = """
const element = document.querySelector(%s);
const box = element.getBoundingClientRect();
const colour = getComputedStyle(element).boxShadow.match(/rgba?\\(([^)]*)\\)/)[1];
return { box: [box.left, box.top, box.right, box.bottom],
         colour: colour.split(",").map(Number) };
"""

COMPOSITED = """
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
print(Gdk.Screen.get_default().is_composited())
"""


def screen_composited():
    run = subprocess.run([sys.executable, "-c", COMPOSITED], capture_output=True, text=True,
                         check=True)
    return run.stdout.strip() == "True"


def screen_area(x, y, width, height):
    run = subprocess.run([sys.executable, "-c", READ_AREA, json.dumps([x, y, width, height])],
                         capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def largest_difference_outside(box, first, second):
    left, top, right, bottom = box
    return max(abs(a - b) for row, (row_a, row_b) in enumerate(zip(first, second))
               for col, (pixel_a, pixel_b) in enumerate(zip(row_a, row_b))
               if not (left <= col < right and top <= row < bottom)
               for a, b in zip(pixel_a, pixel_b))


def screen_pixels(*points):
    run = subprocess.run([sys.executable, "-c", READ_PIXELS, json.dumps(points)],
                         capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


class NoCompositorTest(PrivateSessionTestCase):
    @classmethod
    def start_programs(cls):
        # A white window under the bottom centre of the screen and under the pointer.
        cls.editor = OtherProgram("kestro-it-white", geometry="1200x700+360+380")
        cls.addClassCleanup(cls.editor.close)

    def test_the_pills_corners_show_what_lies_under_it(self):
        self.editor.activate()
        self.kestro.invoke("show_overlay_window")
        overlay = self.windows["overlay"]["xid"]
        wait_for(lambda: window_frame(overlay)[4], what="pill shown")
        x, y, width, height, _ = window_frame(overlay)
        self.assertEqual((x, y, width, height), ((1920 - 280) // 2, 1080 - 96 - 12, 280, 96))
        wait_for(lambda: screen_pixels((x + 2, y + 2), (x + width - 3, y + height - 3)) ==
                 [WHITE, WHITE],
                 what="the white window in the pill's corners")
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        wait_for(lambda: not window_frame(overlay)[4], what="pill hidden")

    def assert_soft_shadow_show_after_show(self, label, selector, show, hide):
        """The shadow of `selector` under and beside it stays within a few levels of what its own
        colour yields over the white window, and two shows draw the same around it."""
        xid = self.windows[label]["xid"]
        shows = []
        for _ in range(2):
            show()
            wait_for(lambda: window_frame(xid)[4], what=f"{label} shown")
            wait_for(lambda: self.kestro.eval(
                "return !document.getAnimations().some(a => a instanceof CSSTransition)",
                window=label), what=f"the {label}'s entrance")
            x, y, width, height, _ = window_frame(xid)
            found = self.kestro.eval(SHADOWED_BOX % json.dumps(selector), window=label)
            left, top, right, bottom = (round(v) for v in found["box"])
            *ink, alpha = found["colour"]
            # The shadow's full strength is its colour at its alpha; its blur only lightens it.
            darkest = [round(255 * (1 - alpha) + c * alpha) for c in ink]
            middle = (top + bottom) // 2

            def soft_shadow():
                area = screen_area(x, y, width, height)
                under = [area[row][col] for row in range(bottom, min(bottom + 8, height))
                         for col in range(left + 22, right - 22)]
                beside = [area[row][col] for row in range(middle - 4, middle + 4)
                          for col in range(max(left - 6, 0), left - 1)]
                shadow = under + beside
                drawn = min(min(pixel) for pixel in shadow) < 255
                return area if drawn and all(
                    channel >= limit - 3 for pixel in shadow
                    for channel, limit in zip(pixel, darkest)) else None

            # At once, and not just now and then: a whole repaint showed it right for a moment,
            # and seconds after the show for good, long after the user has seen the band.
            shows.append(wait_for(soft_shadow, timeout=4.0,
                                  what=f"a soft shadow under and beside the {label}"))
            for _ in range(4):
                time.sleep(0.1)
                self.assertIsNotNone(soft_shadow(), "the shadow darkened again")
            hide()
            wait_for(lambda: not window_frame(xid)[4], what=f"{label} hidden")
        # Inside the box the pill's beam stands elsewhere each time; around it nothing differs.
        box = (left - 1, top - 1, right + 1, bottom + 1)
        self.assertLessEqual(largest_difference_outside(box, *shows), 2)

    def test_the_shadows_are_soft_and_the_same_show_after_show(self):
        # The engine lays each repaint of a translucent region over the frame before when no
        # compositor runs: with each frame of the pill's entrance and of its beam's turn its
        # shadow darkened, into a hard band; the popup's, less.
        self.editor.activate()
        self.kestro.eval(TIMELESS_PILL, window="overlay")
        self.assert_soft_shadow_show_after_show(
            "overlay", ".pill", lambda: self.kestro.invoke("show_overlay_window"),
            lambda: self.kestro.invoke("hide_overlay_window", {"status": "abort"}))

        def show_popup():
            self.editor.activate()
            move_pointer(700, 450)
            show_review(self.kestro)

        self.assert_soft_shadow_show_after_show(
            "review", ".frame", show_popup,
            lambda: self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                                       window="review"))

    def test_the_popups_corners_show_what_lies_under_it(self):
        self.editor.activate()
        move_pointer(700, 450)
        show_review(self.kestro)
        review = self.windows["review"]["xid"]
        wait_for(lambda: window_frame(review)[4], what="popup shown")
        x, y, width, height, _ = window_frame(review)
        wait_for(lambda: screen_pixels((x + 2, y + 2), (x + width - 3, y + height - 3)) ==
                 [WHITE, WHITE],
                 what="the white window in the popup's corners")
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")

    def test_a_popup_that_grows_while_shown_keeps_its_corners(self):
        # Presented short below the pointer, then tall: near the bottom it flips above it, and
        # in both places it lies on the white window (raised above Kestro's main window, whose
        # quick-start dialog may still be fading in when the popup's backdrop is taken).
        self.editor.activate()
        move_pointer(700, 900)
        show_review(self.kestro)
        review = self.windows["review"]["xid"]
        self.kestro.invoke("present_review_window", {"contentHeight": 150}, window="review")
        wait_for(lambda: window_frame(review)[:5] == (716, 916, 420, 150, True),
                 what="short popup below the pointer")
        self.kestro.invoke("present_review_window", {"contentHeight": 420}, window="review")
        wait_for(lambda: window_frame(review)[:4] == (716, 900 - 16 - 420, 420, 420),
                 what="tall popup above the pointer")
        x, y, width, height, _ = window_frame(review)
        wait_for(lambda: screen_pixels((x + 2, y + 2), (x + width - 3, y + height - 3)) ==
                 [WHITE, WHITE], what="the white window in the grown popup's corners")
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")


class CompositorStopsTest(unittest.TestCase):
    """A compositor that stops while the pill and the popup are on screen (a user switching it
    off, or a window manager replaced by one without): their corners show what lies under them,
    not black, without waiting for the next run."""

    # Its own start in each test: the compositor must run before Kestro starts, and the test
    # stops it, so no Kestro is shared.
    def setUp(self):
        self.session = PrivateXSession(window_manager=["openbox", "--sm-disable"]).__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        self.editor = OtherProgram("kestro-it-white", geometry="1200x700+360+380")
        self.addCleanup(self.editor.close)
        self.compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        self.addCleanup(end_process, self.compositor)
        wait_for(screen_composited, what="the compositor")
        self.kestro = Kestro().wait_loaded()
        self.addCleanup(self.kestro.stop)

    def test_the_shown_windows_corners_show_what_lies_under_them(self):
        windows = self.kestro.windows()
        self.editor.activate()
        self.kestro.invoke("show_overlay_window")
        move_pointer(700, 450)
        show_review(self.kestro)
        corners = []
        for label in ("overlay", "review"):
            xid = windows[label]["xid"]
            wait_for(lambda: window_frame(xid)[4], what=f"{label} shown")
            x, y, width, height, _ = window_frame(xid)
            corners += [(x + 2, y + 2), (x + width - 3, y + height - 3)]

        end_process(self.compositor)
        wait_for(lambda: not screen_composited(), what="the compositor to stop")
        wait_for(lambda: screen_pixels(*corners) == [WHITE] * 4,
                 what="the white window in the pill's and the popup's corners")

    def test_the_pill_shows_what_lay_under_it_at_this_show(self):
        # The screen is read as the pill shows and the picture used only when the compositor
        # stops: it must be this show's, not the one before, when something else lies there now.
        windows = self.kestro.windows()
        overlay = windows["overlay"]["xid"]
        self.editor.activate()
        self.kestro.invoke("show_overlay_window")
        wait_for(lambda: window_frame(overlay)[4], what="pill shown over the white window")
        x, y, width, height, _ = window_frame(overlay)
        # Two small squares in opposite corners: the bare screen's pattern has black in each.
        corners = [(x + dx, y + dy) for dx in (2, 3) for dy in (2, 3)] + \
                  [(x + width - dx, y + height - dy) for dx in (3, 4) for dy in (3, 4)]
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        wait_for(lambda: not window_frame(overlay)[4], what="pill hidden")

        xdotool("windowmove", self.editor.xid, 0, 0)
        wait_for(lambda: screen_pixels(*corners) != [WHITE] * len(corners),
                 what="the white window moved away")
        under = screen_pixels(*corners)
        self.kestro.invoke("show_overlay_window")
        wait_for(lambda: window_frame(overlay)[4], what="pill shown again")
        self.assertEqual(window_frame(overlay)[:4], (x, y, width, height))

        end_process(self.compositor)
        wait_for(lambda: not screen_composited(), what="the compositor to stop")
        wait_for(lambda: screen_pixels(*corners) == under,
                 what="what lies under the pill now in its corners")


if __name__ == "__main__":
    unittest.main()
