"""The shell's page services that the program's own pages do not use but any page may call:
paths and web views, reached through the real bridge."""

import os
import unittest

from harness import Kestro, KestroTestCase


class PathServiceTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        cls.kestro = Kestro(env={"XDG_STATE_HOME": "relative/is/ignored"}).wait_loaded()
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


if __name__ == "__main__":
    unittest.main()
