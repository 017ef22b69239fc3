"""A page of text fields served on loopback for the browser tests, with a command channel: the
page asks the server for its next command, carries it out (fill a field, select in it, read the
fields back) and posts the answer. The fields: a textarea, a one-line input, a rich editor
(contenteditable), a password field, a right-to-left textarea and a textarea in an iframe. The
page also records what it was sent: each paste with the types the clipboard offered, each copy
and each input with its kind. Nothing leaves 127.0.0.1; the server stops by itself after its
lifetime."""

import http.server
import json
import threading
import time

PAGE = r"""<!doctype html>
<html><head><meta charset="utf-8"><title>Kestro fields</title>
<style>
 body { font: 16px sans-serif; margin: 8px; }
 textarea, input, #rich, iframe { display: block; margin: 4px 0; width: 600px; }
 textarea { height: 60px; } #rich { min-height: 40px; border: 1px solid #888; }
</style></head><body>
<textarea id="area"></textarea>
<input id="line" type="text">
<div id="rich" contenteditable="true"></div>
<input id="secret" type="password">
<textarea id="rtl" dir="rtl"></textarea>
<iframe id="frame" src="/frame" style="height: 90px"></iframe>
<script>
const seen = [];
function record(doc, where) {
  doc.addEventListener("paste", (e) => {
    seen.push({ kind: "paste", where: where, target: e.target.id || "",
                types: [...e.clipboardData.types], text: e.clipboardData.getData("text/plain") });
  }, true);
  doc.addEventListener("copy",
    (e) => seen.push({ kind: "copy", where: where, target: e.target.id || "" }), true);
  doc.addEventListener("beforeinput", (e) => seen.push({ kind: "input", where: where,
    target: e.target.id || "", inputType: e.inputType }), true);
}
record(document, "page");
function frameDoc() { return document.getElementById("frame").contentDocument; }
function field(id) { return document.getElementById(id) || frameDoc().getElementById(id); }
function valueOf(el) { return el.isContentEditable ? el.innerText : el.value; }
function fields() {
  const all = {};
  for (const id of ["area", "line", "rich", "secret", "rtl"]) all[id] = valueOf(field(id));
  all.inner = valueOf(frameDoc().getElementById("inner"));
  return all;
}
function focusedId() {
  const a = document.activeElement;
  if (a && a.id === "frame") return "frame:" + ((frameDoc().activeElement || {}).id || "");
  return a ? a.id : "";
}
function select(el, start, end) {
  el.ownerDocument.defaultView.focus();
  el.focus();
  if (el.isContentEditable) {
    const text = el.firstChild;
    const range = el.ownerDocument.createRange();
    range.setStart(text, start);
    range.setEnd(text, end);
    const sel = el.ownerDocument.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  } else {
    el.setSelectionRange(start, end);
  }
}
const ops = {
  fill(c) {
    const el = field(c.id);
    if (el.isContentEditable) el.textContent = c.text; else el.value = c.text;
    return true;
  },
  select(c) {
    const el = field(c.id);
    select(el, c.start, c.end === null ? valueOf(el).length : c.end);
    return true;
  },
  state() {
    const el = document.activeElement;
    let selection = null;
    if (el && "selectionStart" in el && el.selectionStart !== null) {
      selection = [el.selectionStart, el.selectionEnd];
    }
    return { fields: fields(), focused: focusedId(), selection: selection,
             seen: seen.splice(0) };
  },
};
// A command whose answer is lost is handed out again: the ops can run twice.
async function serve() {
  for (;;) {
    try {
      const next = await fetch("/next", { cache: "no-store", signal: AbortSignal.timeout(15000) });
      const command = await next.json();
      if (!command) continue;
      let answer;
      try {
        answer = { ok: ops[command.op](command) };
      } catch (e) {
        answer = { error: String(e) };
      }
      await fetch("/answer/" + command.serial, { method: "POST", body: JSON.stringify(answer),
                                                 signal: AbortSignal.timeout(15000) });
    } catch (e) {
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}
document.getElementById("frame").addEventListener("load", () => {
  record(frameDoc(), "frame");
  serve();
});
</script></body></html>
"""

FRAME = """<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0">
<textarea id="inner" style="width:560px;height:60px"></textarea>
</body></html>
"""


class FieldPage:
    """The server of PAGE; call() hands the page a command and waits for its answer."""

    def __init__(self, lifetime=900):
        self._pending = []  # the commands not answered yet, oldest first
        self._answers = {}
        self._changed = threading.Condition()
        self._serial = 0
        self.connected = threading.Event()
        page = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/next"):
                    page.connected.set()
                    with page._changed:
                        page._changed.wait_for(lambda: page._pending, timeout=5)
                        command = page._pending[0] if page._pending else None
                    return self._send("application/json", json.dumps(command))
                if self.path.startswith("/frame"):
                    return self._send("text/html; charset=utf-8", FRAME)
                if self.path == "/favicon.ico":
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    return self.end_headers()
                return self._send("text/html; charset=utf-8", PAGE)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length))
                serial = int(self.path.rsplit("/", 1)[1])
                with page._changed:
                    page._answers[serial] = body
                    page._pending = [c for c in page._pending if c["serial"] != serial]
                    page._changed.notify_all()
                self._send("text/plain", "")

            def _send(self, kind, text):
                data = text.encode()
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                try:
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # a page closed while it waited for its next command

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        self._stopper = threading.Timer(lifetime, self.stop)
        self._stopper.daemon = True
        self._stopper.start()
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"

    def call(self, op, timeout=30.0, **fields):
        self._serial += 1
        serial = self._serial
        with self._changed:
            self._pending.append({"serial": serial, "op": op, **fields})
            self._changed.notify_all()
            if not self._changed.wait_for(lambda: serial in self._answers, timeout=timeout):
                self._pending = [c for c in self._pending if c["serial"] != serial]
                raise AssertionError(f"the page did not answer {op} within {timeout} s")
            answer = self._answers.pop(serial)
        if "error" in answer:
            raise AssertionError(f"the page failed {op}: {answer['error']}")
        return answer["ok"]

    def stop(self):
        self._stopper.cancel()
        self._server.shutdown()
        self._server.server_close()
