"""The pages as the web views receive them: every file the front-end build produced is served
byte for byte under our scheme with its content type, and nothing else is."""

import collections
import hashlib
import json
import os
import unittest

from harness import Kestro, KestroTestCase

WEB_DIST = os.environ.get("KESTRO_WEB_DIST", "")

FETCH_SCRIPT = """
const out = {};
for (const path of PATHS) {
  try {
    const response = await fetch(path);
    const bytes = await response.arrayBuffer();
    const digest = await crypto.subtle.digest('SHA-256', bytes);
    out[path] = { status: response.status, type: response.headers.get('content-type'),
                  sha256: Array.from(new Uint8Array(digest)).map(b => b.toString(16).padStart(2, '0')).join('') };
  } catch (e) {
    out[path] = { error: String(e) };
  }
}
return out;
"""


def built_files():
    files = {}
    for root, _, names in os.walk(WEB_DIST):
        for name in names:
            full = os.path.join(root, name)
            path = "/" + os.path.relpath(full, WEB_DIST)
            with open(full, "rb") as f:
                files[path] = hashlib.sha256(f.read()).hexdigest()
    return files


class AssetsTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.isdir(WEB_DIST), "KESTRO_WEB_DIST must name the Vite output")

    def fetch(self, paths, window="main"):
        return self.kestro.eval(FETCH_SCRIPT.replace("PATHS", json.dumps(paths)), window=window)

    def test_every_built_file_is_served_byte_for_byte(self):
        files = built_files()
        self.assertIn("/index.html", files)
        served = self.fetch(sorted(files))
        for path, digest in files.items():
            with self.subTest(path=path):
                self.assertEqual(served[path].get("status"), 200, served[path])
                self.assertEqual(served[path]["sha256"], digest)

    def test_content_types_are_sent_in_the_headers(self):
        files = built_files()
        expected = {".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                    ".woff2": "font/woff2", ".woff": "font/woff"}
        served = self.fetch(sorted(files), window="overlay")
        for path in files:
            extension = os.path.splitext(path)[1]
            if extension in expected:
                with self.subTest(path=path):
                    self.assertTrue(served[path]["type"].startswith(expected[extension]), served[path])

    def test_each_page_file_is_served_once_for_all_three_pages(self):
        # The pages share their script chunks, and the main page preloads the ones it imports:
        # every copy after the first is decompressed again on the UI thread while a page waits.
        # A Kestro of its own: the other tests here fetch every file from the pages themselves.
        kestro = Kestro().wait_loaded()
        try:
            log = kestro.stderr()
        finally:
            kestro.stop()
        served = collections.Counter(line.rsplit(" ", 1)[1] for line in log.splitlines()
                                     if line.startswith("kestro-test: asset served "))
        shared = [p for p in built_files() if os.path.basename(p).startswith(("theme-", "store-"))]
        self.assertEqual(len(shared), 2, shared)
        for path in ["/index.html", "/overlay.html", "/review.html", *shared]:
            self.assertEqual(served[path], 1, served)
        # Fonts are the exception: a face that two pages ask for while both are still loading is
        # fetched by each, as seen with the main page and the overlay; it is served at most once
        # for each page, and it is stored compressed already.
        fonts = (".woff2", ".woff")
        self.assertEqual([p for p, n in served.items() if n > 1 and not p.endswith(fonts)], [],
                         served)
        self.assertEqual([p for p, n in served.items() if n > 3], [], served)

    def test_paths_outside_the_table_are_not_found(self):
        some_asset = next(p for p in sorted(built_files()) if p.startswith("/assets/"))
        misses = ["/INDEX.html", "/Index.html", some_asset.upper(), "/assets/", "/nope.js",
                  "/index.html%00", "/assets/../../etc/passwd"]
        served = self.fetch(misses)
        for path in misses:
            with self.subTest(path=path):
                self.assertNotEqual(served[path].get("status"), 200, served[path])


if __name__ == "__main__":
    unittest.main()
