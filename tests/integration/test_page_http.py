"""The pages' HTTP client and the AI request client in the real program, against the local
OpenAI-compatible test server: streamed bodies piece by piece, cancelling at each stage, the URL
scope, and the main window's trial completion."""

import base64
import json
import subprocess
import time
import unittest

from harness import KestroTestCase, TestProvider, wait_for
from main_window import MainWindow

# Runs in the page: one request through the shell's http.* calls, reading the body piece by
# piece and noting when each piece arrived.
READ_STREAM = """
const bridge = window.__KESTRO_BRIDGE__;
const rid = await bridge.invoke('http.fetch', ARGS);
const head = await bridge.invoke('http.fetch_send', {rid});
const pieces = [];
for (;;) {
  const piece = await bridge.invoke('http.fetch_read_body', {rid});
  if (piece.done) break;
  pieces.push([performance.now(), atob(piece.data)]);
}
return {head, pieces};
"""


def chat_args(base, text="one two three four five", stream=True):
    return {
        "url": base + "/chat/completions",
        "method": "POST",
        "headers": [["Content-Type", "application/json"]],
        "body": {"text": json.dumps({"model": "test-model", "stream": stream, "messages": [
            {"role": "user", "content": "<<<INPUT>>>\n" + text + "\n<<<END>>>"}]})},
    }


class PageHttpClientTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.provider.stop()

    def read_stream(self, args, window="main"):
        return self.kestro.eval(READ_STREAM.replace("ARGS", json.dumps(args)), window=window)

    def test_a_streamed_completion_arrives_piece_by_piece(self):
        answer = self.read_stream(chat_args(self.provider.base()))
        self.assertEqual(answer["head"]["status"], 200)
        self.assertIn(["Content-Type", "text/event-stream"], answer["head"]["headers"])
        pieces = answer["pieces"]
        events = [line for _, text in pieces for line in text.split("\n") if line.startswith("data:")]
        contents = [json.loads(e[5:])["choices"][0]["delta"].get("content") for e in events[:-1]]
        self.assertEqual("".join(c for c in contents if c), "[test reply] one two three four five")
        self.assertEqual(events[-1], "data: [DONE]")
        # The server pauses 40 ms between pieces: the page must see them as they come, not all
        # at once at the end.
        self.assertGreaterEqual(len(pieces), 6)
        self.assertGreaterEqual(pieces[-1][0] - pieces[0][0], 150)
        for _, text in pieces[:-1]:
            self.assertLessEqual(text.count("data:"), 2, pieces)

    def test_an_abort_in_the_middle_closes_the_connection(self):
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        const rid = await bridge.invoke('http.fetch', ARGS);
        await bridge.invoke('http.fetch_send', {rid});
        await bridge.invoke('http.fetch_read_body', {rid});
        await bridge.invoke('http.fetch_read_body', {rid});
        const waiting = bridge.invoke('http.fetch_read_body', {rid}).then(
            () => 'answered', (e) => String(e));
        await bridge.invoke('http.fetch_cancel', {rid});
        return [await waiting, await bridge.invoke('http.fetch_read_body', {rid}).catch(String)];
        """.replace("ARGS", json.dumps(chat_args(self.provider.base("endless"))))
        waiting, after = self.kestro.eval(script)
        self.assertIn(waiting, ("request cancelled", "answered"))
        self.assertRegex(after, r"^unknown request id \d+$")
        entry = wait_for(lambda: [e for e in self.provider.requests_to("/mode/endless/")
                                  if e.get("client_left")], what="the server to see the client leave")
        self.assertLess(entry[0]["pieces_sent"], 60, "the stream did not stop at the abort")

    def test_an_abort_while_waiting_for_the_headers_closes_the_connection(self):
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        const rid = await bridge.invoke('http.fetch', ARGS);
        const sending = bridge.invoke('http.fetch_send', {rid}).then(() => 'answered', String);
        await new Promise((resolve) => setTimeout(resolve, 300));
        await bridge.invoke('http.fetch_cancel', {rid});
        return await sending;
        """.replace("ARGS", json.dumps(chat_args(self.provider.base("hang"))))
        self.assertEqual(self.kestro.eval(script), "request cancelled")
        wait_for(lambda: [e for e in self.provider.requests_to("/mode/hang/")
                          if e.get("client_left")], what="the server to see the client leave")

    def test_a_connection_waiting_for_its_answer_is_probed(self):
        # A provider that went away without closing the connection (the computer slept, the
        # network changed) must not leave the request, and the run behind it, waiting for ever:
        # the connection carries the kernel's keep-alive probes, which end a dead one.
        port = self.provider.url.rsplit(":", 1)[1]
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        window.__probed = await bridge.invoke('http.fetch', ARGS);
        bridge.invoke('http.fetch_send', {rid: window.__probed}).catch(() => {});
        return window.__probed;
        """.replace("ARGS", json.dumps(chat_args(self.provider.base("hang") + "/probed")))
        self.kestro.eval(script)
        try:
            sockets = wait_for(lambda: subprocess.run(
                ["ss", "-tnoH", "state", "established", f"( dport = :{port} )"],
                capture_output=True, text=True, check=True).stdout.strip(),
                what="the connection to the provider")
            self.assertIn("timer:(keepalive,", sockets)
        finally:
            self.kestro.eval("await window.__KESTRO_BRIDGE__.invoke('http.fetch_cancel',"
                             " {rid: window.__probed}); return true;")

    def test_a_page_loaded_again_leaves_no_stream_running(self):
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        const rid = await bridge.invoke('http.fetch', ARGS);
        await bridge.invoke('http.fetch_send', {rid});
        setTimeout(() => location.reload(), 50);
        return rid;
        """.replace("ARGS", json.dumps(chat_args(self.provider.base("endless") + "/reload")))
        self.kestro.eval(script, window="review")
        wait_for(lambda: [e for e in self.provider.requests_to("/v1/reload/")
                          if e.get("client_left")], what="the server to see the client leave")
        wait_for(lambda: self.kestro.eval("return !!window.__KESTRO_BRIDGE__", window="review"),
                 what="the review page to load again")

    def test_urls_with_another_scheme_are_refused(self):
        for url in ("file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi"):
            with self.subTest(url=url):
                self.assertEqual(self.kestro.invoke("http.fetch", {"url": url}),
                                 {"error": f"url not allowed on the configured scope: {url}"})

    def test_error_statuses_and_bodies_reach_the_page(self):
        answer = self.read_stream({"url": self.provider.base("429") + "/models"}, window="review")
        self.assertEqual(answer["head"]["status"], 429)
        body = "".join(text for _, text in answer["pieces"])
        self.assertEqual(json.loads(body), {"error": {"message": "Rate limit reached"}})

    def test_a_page_that_reads_late_still_gets_every_byte_in_order(self):
        # Far more than the shell buffers for a page that does not read: the transfer pauses
        # and goes on as the page reads.
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        const rid = await bridge.invoke('http.fetch', {url: URL});
        await bridge.invoke('http.fetch_send', {rid});
        await new Promise((resolve) => setTimeout(resolve, 500));
        let total = 0, wrong = 0, reads = 0;
        for (;;) {
          const piece = await bridge.invoke('http.fetch_read_body', {rid});
          if (piece.done) break;
          reads++;
          const binary = atob(piece.data);
          for (let i = 0; i < binary.length; i++) {
            if (binary.charCodeAt(i) !== (total + i) % 251) wrong++;
          }
          total += binary.length;
        }
        return {total, wrong, reads};
        """.replace("URL", json.dumps(self.provider.url + "/bytes?size=6000000"))
        answer = self.kestro.eval(script)
        self.assertEqual(answer["total"], 6000000)
        self.assertEqual(answer["wrong"], 0)
        self.assertGreater(answer["reads"], 5)

    def test_form_data_uploads_arrive_as_multipart_files(self):
        audio = bytes(range(256)) * 40
        script = """
        const bridge = window.__KESTRO_BRIDGE__;
        const rid = await bridge.invoke('http.fetch', ARGS);
        const head = await bridge.invoke('http.fetch_send', {rid});
        let body = '';
        for (;;) {
          const piece = await bridge.invoke('http.fetch_read_body', {rid});
          if (piece.done) break;
          body += atob(piece.data);
        }
        return [head.status, JSON.parse(body)];
        """.replace("ARGS", json.dumps({
            "url": self.provider.base() + "/audio/transcriptions",
            "method": "POST",
            "body": {"form": [
                {"name": "model", "value": "whisper-large-v3-turbo"},
                {"name": "file", "base64": base64.b64encode(audio).decode(),
                 "filename": "recording.mp4", "contentType": "audio/mp4"}]},
        }))
        status, answer = self.kestro.eval(script)
        self.assertEqual(status, 200)
        self.assertEqual(answer, {"text": "transcribed 10240 bytes of recording.mp4"})
        entry = self.provider.requests_to("/audio/transcriptions")[-1]
        self.assertEqual(entry["fields"], {"model": "whisper-large-v3-turbo"})
        self.assertTrue(entry["content_type"].startswith("multipart/form-data; boundary="))

    def test_a_server_that_is_not_there_fails_the_send(self):
        answer = self.kestro.invoke("http.fetch", {"url": "http://127.0.0.1:1/v1/models"})
        sent = self.kestro.invoke("http.fetch_send", {"rid": answer["ok"]})
        self.assertTrue(sent["error"].startswith("error sending request: "), sent)


class CompletionInMainWindowTest(KestroTestCase):
    """The Providers page's "Try it": one plain request with the stored settings, its failures
    shown as one text."""

    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        super().setUpClass()
        cls.window = MainWindow(cls.kestro)
        cls.window.finish_quick_start()
        cls.window.open_page("providers")
        cls.window.click('.tile[data-provider="custom"]')
        cls.window.wait("#custom-base-url")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.provider.stop()

    def try_it(self, base, timeout=20.0):
        w = self.window
        w.set_value("#custom-base-url", base)
        w.set_value("#test-input", "Selamat pagi, apa kabar?")
        w.click("#test-run")
        wait_for(lambda: not (w.text("#test-output") or "...").endswith("..."), timeout=timeout,
                 what="the trial to end")
        return w.text("#test-output"), w.attr("#test-output", "data-tone")

    def test_a_trial_is_one_plain_request_with_the_text_fenced(self):
        output, tone = self.try_it(self.provider.base())
        self.assertEqual((output, tone), ("[test reply] Selamat pagi, apa kabar?", "success"))
        chats = self.provider.requests_to("/v1/chat/completions")
        self.assertEqual(chats[-1]["stream"], False)
        self.assertIn("<<<INPUT>>>\nSelamat pagi, apa kabar?\n<<<END>>>",
                      chats[-1]["messages"][-1]["content"])

    def test_failures_come_back_as_one_text(self):
        cases = [
            (self.provider.base("500"), "Error: Provider HTTP 500: "
             + json.dumps({"error": {"message": "Internal failure"}})),
            # A base typed without its scheme, and one that reaches a server's web page.
            ("127.0.0.1:1/v1", "Error: LLM Request failed: the address 127.0.0.1:1/v1/chat/completions "
             "does not start with http:// or https://"),
            (self.provider.base("web-page"), "Error: LLM Request failed: the answer is not JSON "
             "(text/html; charset=utf-8): Local chat"),
        ]
        for base, error in cases:
            with self.subTest(base=base):
                self.assertEqual(self.try_it(base), (error, "danger"))


if __name__ == "__main__":
    unittest.main()
