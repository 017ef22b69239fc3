"""The shell's page services that the program's own pages do not use but any page may call:
paths, reached through the real bridge."""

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


if __name__ == "__main__":
    unittest.main()
