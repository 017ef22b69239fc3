"""The pages' Content-Security-Policy as the web views enforce it: a script from another
server, an inline script and a direct request to a provider are refused, while everything the
pages themselves load (their modules, stylesheets, inline styles and fonts) still works."""

import http.server
import json
import threading
import unittest

from harness import KestroTestCase


class RecordingServer:
    """A plain HTTP server on the loopback interface that serves a script and records every
    request that reaches it."""

    def __init__(self):
        self.paths = []
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorder.paths.append(self.path)
                body = b"window.__remoteRan = true;"
                self.send_response(200)
                self.send_header("Content-Type", "text/javascript")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


PLANTED = """
const violations = [];
document.addEventListener('securitypolicyviolation',
  (e) => violations.push(e.effectiveDirective || e.violatedDirective));
const remote = await new Promise((done) => {
  const script = document.createElement('script');
  script.src = REMOTE + '/planted.js';
  script.onload = () => done('loaded');
  script.onerror = () => done('refused');
  document.head.appendChild(script);
});
const inline = document.createElement('script');
inline.textContent = 'window.__inlineRan = true;';
document.head.appendChild(inline);
let direct;
try { await fetch(REMOTE + '/v1/models'); direct = 'answered'; }
catch (e) { direct = 'refused'; }
for (let i = 0; i < 100 && violations.length < 3; i++) await new Promise((r) => setTimeout(r, 20));
return { remote, remoteRan: !!window.__remoteRan, inlineRan: !!window.__inlineRan, direct,
         violations };
"""

OWN_CONTENT = """
const sheets = [...document.styleSheets];
const fonts = await document.fonts.load('700 16px Nunito');
return {
  sheets: sheets.length,
  rulesReadable: sheets.every((sheet) => sheet.cssRules.length > 0),
  bodyMargin: getComputedStyle(document.body).marginTop,
  nunitoFaces: fonts.length,
  policy: (await fetch('/index.html')).headers.get('content-security-policy'),
};
"""


class ContentPolicyTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer()
        self.addCleanup(self.server.stop)

    def test_planted_and_inline_scripts_and_direct_requests_are_refused(self):
        for window in ("main", "overlay", "review"):
            with self.subTest(window=window):
                outcome = self.kestro.eval(PLANTED.replace("REMOTE", json.dumps(self.server.url)),
                                           window=window)
                self.assertEqual(outcome["remote"], "refused", outcome)
                self.assertFalse(outcome["remoteRan"], outcome)
                self.assertFalse(outcome["inlineRan"], outcome)
                self.assertEqual(outcome["direct"], "refused", outcome)
                self.assertIn("script-src-elem" if "script-src-elem" in outcome["violations"]
                              else "script-src", outcome["violations"])
        self.assertEqual(self.server.paths, [], "nothing may reach another server")

    def test_what_the_pages_load_themselves_still_works(self):
        for window in ("main", "overlay", "review"):
            with self.subTest(window=window):
                own = self.kestro.eval(OWN_CONTENT, window=window)
                self.assertGreaterEqual(own["sheets"], 1, own)
                self.assertTrue(own["rulesReadable"], own)
                self.assertGreater(own["nunitoFaces"], 0, own)
                self.assertIn("script-src 'self'", own["policy"] or "", own)
                if window != "main":
                    self.assertEqual(own["bodyMargin"], "0px", "the inline style applies")
        # The bridge still carries calls and the shell's HTTP client still reaches a server.
        self.assertIn("ok", self.kestro.invoke("app.version"))


if __name__ == "__main__":
    unittest.main()
