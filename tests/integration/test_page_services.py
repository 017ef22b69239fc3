"""The shell's page services that the program's own pages do not use but any page may call:
paths, web views, images, monitors and application-event listeners, reached through the real
bridge."""

import base64
import os
import struct
import unittest
import zlib

from harness import KestroTestCase, wait_for


class PathServiceTest(KestroTestCase):
    @classmethod
    def kestro_env(cls):
        return {"XDG_STATE_HOME": "relative/is/ignored"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        os.makedirs(os.path.join(cls.kestro.home, "config"), exist_ok=True)
        with open(os.path.join(cls.kestro.home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n')

    def test_well_known_directories_follow_the_session(self):
        home = self.kestro.home
        cases = {
            "home": home,
            "config": os.path.join(home, "config"),
            "app_data": os.path.join(home, "data", "id.kestro.desktop"),
            "state": os.path.join(home, ".local", "state"),
            "runtime": os.path.join(home, "run"),
            "temp": os.path.join(home, "tmp"),
            "download": os.path.join(home, "Téléchargements"),
            "resource": os.path.dirname(os.path.realpath(os.environ["KESTRO_BINARY"])),
        }
        for name, expected in cases.items():
            with self.subTest(directory=name):
                self.assertEqual(self.kestro.invoke("path.resolve_directory", {"directory": name}),
                                 {"ok": expected})
        self.assertEqual(self.kestro.invoke("path.resolve_directory",
                                            {"directory": "cache", "path": "a/../b"}),
                         {"ok": os.path.join(home, "cache", "b")})
        self.assertEqual(self.kestro.invoke("path.resolve_directory", {"directory": "video"}),
                         {"error": "the video directory is not set for this user "
                                   "(XDG_VIDEOS_DIR in user-dirs.dirs)"})

    def test_path_texts_from_a_page(self):
        cases = [
            ("path.join", {"paths": ["/a/", "b", "../ü.txt"]}, "/a/ü.txt"),
            ("path.normalize", {"path": "x/./y//"}, "x/y"),
            ("path.resolve", {"paths": ["/srv", "data"]}, "/srv/data"),
            ("path.dirname", {"path": "/a/b/"}, "/a"),
            ("path.basename", {"path": "/a/b.tar.gz", "ext": ".gz"}, "b.tar"),
            ("path.extname", {"path": "/a/b.tar.gz"}, "gz"),
            ("path.is_absolute", {"path": "/"}, True),
        ]
        for op, args, expected in cases:
            with self.subTest(operation=op):
                self.assertEqual(self.kestro.invoke(op, args, window="review"), {"ok": expected})
        self.assertIn("expected an array of strings",
                      self.kestro.invoke("path.join", {"paths": "a"})["error"])


class WebviewServiceTest(KestroTestCase):
    def test_each_window_has_one_web_view_that_fills_it(self):
        views = self.kestro.invoke("webview.get_all_webviews")["ok"]
        self.assertEqual(sorted(v["label"] for v in views), ["main", "overlay", "review"])
        self.assertTrue(all(v["label"] == v["window_label"] for v in views))
        self.assertEqual(self.kestro.invoke("webview.webview_position"), {"ok": {"x": 0, "y": 0}})
        size = self.kestro.invoke("webview.webview_size", window="main")["ok"]
        self.assertEqual(size, self.kestro.invoke("window.inner_size")["ok"])
        self.assertGreater(size["width"], 100)
        asked_from_review = self.kestro.invoke("webview.webview_size", {"label": "main"},
                                               window="review")
        self.assertEqual(asked_from_review, {"ok": size})

    def test_unknown_views_and_the_developer_tools_answer_errors(self):
        self.assertEqual(self.kestro.invoke("webview.webview_size", {"label": "settings"}),
                         {"error": "webview not found"})
        self.assertEqual(self.kestro.invoke("webview.internal_toggle_devtools"),
                         {"error": "the developer tools are not available in this program"})
        for op in ("webview.set_webview_size", "webview.webview_close", "webview.create_webview"):
            with self.subTest(operation=op):
                self.assertEqual(self.kestro.invoke(op, {}),
                                 {"error": f"Command {op} not allowed by ACL"})


class WindowMonitorsAndAppListenersTest(KestroTestCase):
    """Xvfb's one 1920x1080 screen at scale 1 (scripts/with-x-session.sh)."""

    SCREEN = {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080},
              "scale_factor": 1.0}

    def test_monitors_cursor_and_platform_identifiers(self):
        def is_the_screen(answer):
            monitor = answer.get("ok")
            return (isinstance(monitor, dict) and self.SCREEN.items() <= monitor.items()
                    and "name" in monitor and monitor["work_area"]["size"]["width"] <= 1920)

        def on_screen(answer):
            point = answer.get("ok") or {}
            return 0 <= point.get("x", -1) < 1920 and 0 <= point.get("y", -1) < 1080

        cases = [
            ("window.available_monitors", {}, "main",
             lambda a: len(a.get("ok", [])) == 1 and is_the_screen({"ok": a["ok"][0]})),
            ("window.primary_monitor", {}, "review", is_the_screen),
            ("window.current_monitor", {}, "main", is_the_screen),
            ("window.current_monitor", {"label": "overlay"}, "main", is_the_screen),
            ("window.monitor_from_point", {"x": 1919, "y": 1079.5}, "main", is_the_screen),
            ("window.monitor_from_point", {"x": 1920, "y": 10}, "main",
             lambda a: a == {"ok": None}),
            ("window.monitor_from_point", {"x": 10}, "main",
             lambda a: "missing required key y" in a.get("error", "")),
            ("window.cursor_position", {}, "overlay", on_screen),
            ("window.activity_name", {}, "main",
             lambda a: a == {"error": "window.activity_name is not supported on this platform"}),
            ("window.scene_identifier", {}, "review",
             lambda a: a == {"error": "window.scene_identifier is not supported on this platform"}),
            ("window.internal_toggle_maximize", {}, "overlay",
             lambda a: a == {"error": "window overlay is not maximizable"}),
            ("window.internal_toggle_maximize", {"label": "main"}, "review",
             lambda a: a == {"error": "window review is not maximizable"}),
        ]
        for op, args, window, check in cases:
            with self.subTest(operation=op, args=args, window=window):
                answer = self.kestro.invoke(op, args, window=window)
                self.assertTrue(check(answer), answer)

    def test_the_main_window_toggles_its_maximization(self):
        wait_for(lambda: self.kestro.windows()["main"]["visible"], timeout=30,
                 what="the main window to show")
        before = self.kestro.invoke("window.is_maximized")["ok"]
        for expected in (not before, before):
            self.assertEqual(self.kestro.invoke("window.internal_toggle_maximize"), {"ok": None})
            wait_for(lambda: self.kestro.invoke("window.is_maximized")["ok"] == expected,
                     timeout=30, what=f"maximized to be {expected}")

    def test_app_listeners_hear_their_event_until_removed(self):
        # The page's handler stays while the shell stops sending it the event; an application
        # listener then makes the shell send it again.
        self.kestro.listen("app-probe", window="review")
        self.kestro.invoke("event.unlisten", {"event": "app-probe"}, window="review")
        ids = [self.kestro.invoke("app.register_listener", {"event": "app-probe"},
                                  window="review")["ok"] for _ in range(2)]
        self.assertNotEqual(ids[0], ids[1])
        self.kestro.invoke("event.emit", {"event": "app-probe", "payload": 1})
        self.kestro.wait_received("app-probe", 1, window="review", timeout=30)

        self.assertEqual(self.kestro.invoke("app.remove_listener", {"id": ids[0]}),
                         {"error": f"listener {ids[0]} not found"})  # not main's listener
        for listener in ids:
            self.assertEqual(self.kestro.invoke("app.remove_listener", {"id": listener},
                                                window="review"), {"ok": None})
        self.kestro.invoke("event.emit", {"event": "app-probe", "payload": 2})
        # A later event that is heard proves the removed one was sent before it, and not heard.
        self.kestro.listen("app-marker", window="review")
        self.kestro.invoke("event.emit", {"event": "app-marker", "payload": 3})
        self.kestro.wait_received("app-marker", 1, window="review", timeout=30)
        self.assertEqual(self.kestro.received("app-probe", window="review"), [1])


def png(width, height, pixel_bytes, claimed=None):
    """A PNG of straight RGBA rows; claimed: the size its header states instead."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    w, h = claimed or (width, height)
    rows = b"".join(b"\0" + pixel_bytes[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class ImageServiceTest(KestroTestCase):
    PIXELS = bytes(range(2 * 3 * 4))

    def make(self, op, args, window="main"):
        return self.kestro.invoke(op, args, window=window)

    def test_images_from_bytes_files_and_pixels_read_back_alike(self):
        path = os.path.join(self.kestro.home, "pictures ü", "pixel.png")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(png(2, 3, self.PIXELS))
        makers = [
            ("image.new", {"rgba": base64.b64encode(self.PIXELS).decode(), "width": 2, "height": 3}),
            ("image.from_bytes", {"bytes": base64.b64encode(png(2, 3, self.PIXELS)).decode()}),
            ("image.from_path", {"path": path}),
        ]
        for op, args in makers:
            with self.subTest(operation=op):
                rid = self.make(op, args, window="overlay")["ok"]
                self.assertEqual(self.kestro.invoke("image.size", {"rid": rid}, window="overlay"),
                                 {"ok": {"width": 2, "height": 3}})
                rgba = self.kestro.invoke("image.rgba", {"rid": rid}, window="overlay")["ok"]
                self.assertEqual(base64.b64decode(rgba), self.PIXELS)
                # Another window's page cannot reach it, nor close it.
                self.assertIn("error", self.kestro.invoke("image.rgba", {"rid": rid}))
                self.assertEqual(self.kestro.invoke("resources.close", {"rid": rid}),
                                 {"error": f"resource id {rid} is invalid"})
                self.assertEqual(self.kestro.invoke("resources.close", {"rid": rid},
                                                    window="overlay"), {"ok": None})
                self.assertEqual(self.kestro.invoke("image.size", {"rid": rid}, window="overlay"),
                                 {"error": f"resource id {rid} is invalid"})

    def test_hostile_images_are_refused_and_the_program_keeps_answering(self):
        huge = png(1, 1, b"\0\0\0\0", claimed=(60000, 60000))
        cases = [
            ("image.from_bytes", {"bytes": base64.b64encode(huge).decode()},
             "image too large: 60000 x 60000 pixels, at most 16777216 pixels"),
            ("image.new", {"rgba": "", "width": 100000, "height": 100000},
             "image too large: 100000 x 100000 pixels, at most 16777216 pixels"),
            ("image.new", {"rgba": "AAAA", "width": 2, "height": 2},
             "the RGBA bytes of a 2 x 2 image are 16 bytes (width * height * 4), not 3"),
            ("image.from_bytes", {"bytes": base64.b64encode(b"<svg/>").decode()},
             "unsupported image format: only PNG and JPEG are read"),
            ("image.from_path", {"path": "/dev/urandom"}, "not a regular file: /dev/urandom"),
        ]
        for op, args, error in cases:
            with self.subTest(operation=op, error=error):
                self.assertEqual(self.make(op, args), {"error": error})
        self.assertIn("cannot decode the png image",
                      self.make("image.from_bytes",
                                {"bytes": base64.b64encode(png(2, 3, self.PIXELS)[:40]).decode()})["error"])
        self.assertEqual(self.kestro.invoke("app.version"), {"ok": "0.3.1"})

    def test_a_reloaded_page_loses_its_images(self):
        rid = self.make("image.new", {"rgba": "AAAAAA==", "width": 1, "height": 1}, window="review")["ok"]
        loads = self.kestro.stderr().count("kestro-test: page loaded review")
        self.kestro.eval("setTimeout(() => location.reload(), 50); return 1;", window="review")
        wait_for(lambda: self.kestro.stderr().count("kestro-test: page loaded review") > loads,
                 timeout=60, what="the review page to load again")
        self.assertEqual(self.kestro.invoke("image.size", {"rid": rid}, window="review"),
                         {"error": f"resource id {rid} is invalid"})


if __name__ == "__main__":
    unittest.main()
