#!/usr/bin/env python3
"""A local OpenAI-compatible provider for tests, benchmarks and offline demonstrations.

Serves chat completions (plain and streamed as server-sent events), model lists in the three
answer shapes clients read, and audio transcriptions, on the loopback interface only. A path may
start with /mode/<name> to pick a behaviour for that request:

    ok                  the default: a reply streamed word by word, or answered whole
    fast                like ok, with no pause between streamed pieces
    slow-first-token    a stream whose first piece comes after 3.5 s (plain requests answer at once)
    broken-stream       a stream that sends two pieces and then drops the connection
    endless             a stream that never ends (until the client leaves or the server stops)
    no-stream           ignores "stream" and answers an ordinary JSON body
    blank-stream        a stream whose pieces are only white space
    stream-error        a stream that sends two pieces and then an {"error": ...} event, as gateways
                        and model servers do when generation breaks off (plain requests answer)
    length              the answer stops at the model's output limit: finish_reason "length",
                        plain or streamed
    empty               a plain answer without content (a transcription: an empty text)
    401, 429, 500       that status with an error body, for every endpoint
    web-page            a web page with status 200 for every endpoint, as a server's own chat
                        interface answers every path
    hang                reads the request and never answers
    slow                answers like ok, but only after 3 s
    latency             lists one more model, "test-model-silent", whose chats never answer;
                        "test-model-large" answers after 150 ms, the others at once
    say-<text>          answers every chat with exactly the UTF-8 text given in base64url (without
                        padding), streamed as one piece: an answer no selection could carry, with
                        line breaks, control characters or NUL (say_mode(text) makes the name)

Other paths: GET /_log answers the requests seen so far (with whether the client left before a
stream ended, and when a stream's first and last pieces were written); /bench/stream?count=N&interval_ms=M streams N pieces whose text is the time at
which each was written (seconds since the epoch), for latency measurements; /bytes?size=N answers
N bytes counting 0 to 250 over and over. A transcription's log entry carries the uploaded
file's loudness ("rms", for a WAV file); with KESTRO_TEST_SAVE_UPLOAD set, the server also writes
the last uploaded file to that path.

The first line on standard output is "listening http://127.0.0.1:PORT". The server stops by
itself after --lifetime seconds.
"""

import argparse
import base64
import json
import math
import os
import re
import select
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS = ["test-model", "test-model-large", "whisper-large-v3-turbo"]
SILENT_MODEL = "test-model-silent"
LARGE_MODEL_DELAY_S = 0.15
SLOW_FIRST_TOKEN_S = 3.5
SLOW_ANSWER_S = 3.0
PIECE_INTERVAL_S = 0.04
ENDLESS_INTERVAL_S = 0.05
STATUS_TEXT = {401: "Invalid API key", 429: "Rate limit reached", 500: "Internal failure"}
WEB_PAGE = "<!doctype html>\n<html><head><title>Local chat</title></head><body></body></html>\n"


def reply_for(messages):
    """The answer to a chat: the user's text between the input markers, marked as handled."""
    user = next((m.get("content", "") for m in reversed(messages) if m.get("role") == "user"), "")
    match = re.search(r"<<<INPUT>>>\n(.*)\n<<<END>>>", user, re.S)
    text = match.group(1) if match else user
    return "[test reply] " + text.strip()


def say_mode(text):
    """The mode name that answers exactly text."""
    return "say-" + base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")


def said_text(mode):
    """The text a say-<text> mode answers, or None for any other mode."""
    if not mode.startswith("say-"):
        return None
    encoded = mode[len("say-"):]
    return base64.urlsafe_b64decode(encoded + "=" * (-len(encoded) % 4)).decode()


def pieces_of(text):
    """Word-sized pieces that join back to the text."""
    return re.findall(r"\s*\S+", text) or [text]


class Log:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self, entry):
        with self.lock:
            entry["id"] = len(self.entries) + 1
            self.entries.append(entry)
            return entry

    def snapshot(self):
        with self.lock:
            return json.loads(json.dumps(self.entries))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestroTestProvider/1"

    def log_message(self, *_args):  # quiet: tests read /_log instead
        pass

    # -- plumbing ----------------------------------------------------------------------------
    def split_mode(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        mode = "ok"
        match = re.match(r"^/mode/([^/]+)(/.*)?$", path)
        if match:
            mode, path = match.group(1), match.group(2) or "/"
        return mode, path, urllib.parse.parse_qs(parsed.query)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_json(self, status, value, reason=None):
        data = json.dumps(value).encode()
        self.send_response(status, reason)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(data)

    def start_stream(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.flush()

    def write_chunk(self, data: bytes):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def write_event(self, value):
        text = value if isinstance(value, str) else json.dumps(value)
        self.write_chunk(b"data: " + text.encode() + b"\n\n")

    def end_stream(self):
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def client_left(self, seconds):
        """Waits up to seconds; True when the client closed its side meanwhile."""
        readable, _, _ = select.select([self.connection], [], [], seconds)
        if not readable:
            return False
        try:
            return self.connection.recv(1, 0x2) == b""  # MSG_PEEK
        except OSError:
            return True

    # -- requests ----------------------------------------------------------------------------
    def do_GET(self):
        mode, path, query = self.split_mode()
        if path == "/_log":
            return self.send_json(200, self.server.log.snapshot())
        entry = self.server.log.add({"method": "GET", "path": self.path, "mode": mode,
                                     "authorization": self.headers.get("Authorization")})
        self.entry = entry
        if self.refused(mode):
            return
        if path == "/bench/stream":
            return self.bench_stream(query)
        if path == "/bytes":
            return self.send_bytes(int(query.get("size", ["0"])[0]))
        if path.endswith("/v1/models"):
            listed = MODELS + [SILENT_MODEL] if mode == "latency" else MODELS
            return self.send_json(200, {"object": "list",
                                        "data": [{"id": m, "object": "model"} for m in listed]})
        if path.endswith("/api/tags"):
            return self.send_json(200, {"models": [{"name": m} for m in MODELS]})
        if path.endswith("/models"):
            return self.send_json(200, list(MODELS))
        entry["status"] = 404
        self.send_json(404, {"error": {"message": "no such endpoint: " + path}})

    def do_POST(self):
        received_at = time.time()  # with answered_at, the server's own time, for benchmarks
        mode, path, _ = self.split_mode()
        body = self.read_body()
        entry = self.server.log.add({"method": "POST", "path": self.path, "mode": mode,
                                     "received_at": received_at,
                                     "authorization": self.headers.get("Authorization"),
                                     "content_type": self.headers.get("Content-Type"),
                                     "body_size": len(body)})
        self.entry = entry
        if self.refused(mode):
            return
        if path.endswith("/chat/completions"):
            self.chat(mode, body, entry)
            entry["answered_at"] = time.time()
            return
        if path.endswith("/audio/transcriptions"):
            return self.transcribe(mode, body, entry)
        self.send_json(404, {"error": {"message": "no such endpoint: " + path}})

    def hang(self):
        """Never answers; notes when the client gives up."""
        while not self.server.stopping.is_set():
            if self.client_left(0.5):
                self.entry["client_left"] = True
                break
        self.close_connection = True

    def refused(self, mode):
        """Answers the failing modes and a wrong key; True when the request is answered."""
        if mode == "hang":
            self.hang()
            return True
        if mode == "slow" and self.client_left(SLOW_ANSWER_S):
            self.entry["client_left"] = True
            self.close_connection = True
            return True
        if mode in ("401", "429", "500"):
            status = int(mode)
            self.send_json(status, {"error": {"message": STATUS_TEXT[status]}})
            return True
        if mode == "web-page":
            page = WEB_PAGE.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return True
        expected = self.server.api_key
        if expected and self.headers.get("Authorization") != "Bearer " + expected:
            self.send_json(401, {"error": {"message": "Invalid API key"}})
            return True
        return False

    def chat(self, mode, body, entry):
        try:
            request = json.loads(body or b"{}")
        except ValueError:
            return self.send_json(400, {"error": {"message": "the body is not JSON"}})
        entry["stream"] = request.get("stream") is True
        entry["model"] = request.get("model")
        entry["temperature"] = request.get("temperature")
        entry["messages"] = request.get("messages")
        if mode == "latency" and entry["model"] == SILENT_MODEL:
            return self.hang()
        if mode == "latency" and entry["model"] == "test-model-large":
            time.sleep(LARGE_MODEL_DELAY_S)
        reply = reply_for(request.get("messages") or [])
        if mode == "empty":
            reply = ""
        said = said_text(mode)
        if said is not None:
            reply = said
        finish_reason = "length" if mode == "length" else "stop"
        if not entry["stream"] or mode == "no-stream":
            return self.send_json(200, {"id": "chatcmpl-test", "object": "chat.completion",
                                        "model": request.get("model"),
                                        "choices": [{"index": 0, "finish_reason": finish_reason,
                                                     "message": {"role": "assistant",
                                                                 "content": reply}}]})
        self.stream_reply(mode, reply, entry)

    def delta(self, text):
        return {"id": "chatcmpl-test", "object": "chat.completion.chunk",
                "choices": [{"index": 0, "delta": {"content": text}}]}

    def stream_reply(self, mode, reply, entry):
        self.start_stream()
        entry["pieces_sent"] = 0
        entry["client_left"] = False
        pieces = pieces_of(reply) if said_text(mode) is None else [reply]
        if mode == "blank-stream":
            pieces = [" ", "\n", " "]
        try:
            # A first event without content, as real providers send the role first.
            self.write_event({"choices": [{"index": 0, "delta": {"role": "assistant"}}]})
            if mode == "slow-first-token" and self.client_left(SLOW_FIRST_TOKEN_S):
                entry["client_left"] = True
                self.close_connection = True
                return
            count = 0
            while True:
                if mode == "endless":
                    text = " piece%d" % count
                elif count < len(pieces):
                    text = pieces[count]
                else:
                    break
                self.write_event(self.delta(text))
                if count == 0:
                    entry["first_piece_at"] = time.time()  # for latency benchmarks
                count += 1
                entry["pieces_sent"] = count
                if mode == "stream-error" and count == 2:
                    self.write_event({"error": {"message": "model runner has unexpectedly stopped",
                                                "type": "server_error"}})
                    break
                if mode == "broken-stream" and count == 2:
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
                pause = {"fast": 0, "endless": ENDLESS_INTERVAL_S}.get(mode, PIECE_INTERVAL_S)
                if pause and self.client_left(pause):
                    entry["client_left"] = True
                    self.close_connection = True
                    return
                if self.server.stopping.is_set():
                    return
            entry["last_piece_at"] = time.time()
            if mode == "length":
                self.write_event({"choices": [{"index": 0, "delta": {},
                                               "finish_reason": "length"}]})
            self.write_event("[DONE]")
            self.end_stream()
        except (BrokenPipeError, ConnectionResetError):
            entry["client_left"] = True
            self.close_connection = True

    def bench_stream(self, query):
        count = int(query.get("count", ["100"])[0])
        interval = float(query.get("interval_ms", ["20"])[0]) / 1000
        self.start_stream()
        try:
            for _ in range(min(count, 10000)):
                if self.client_left(interval):
                    self.close_connection = True
                    return
                self.write_event(self.delta("%.6f" % time.time()))
            self.write_event("[DONE]")
            self.end_stream()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def send_bytes(self, size):
        """size bytes counting 0..250 over and over, at once, for back-pressure tests."""
        size = min(size, 64 << 20)
        pattern = bytes(range(251)) * 4096
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        try:
            while sent < size:
                part = pattern[: min(len(pattern), size - sent)]
                self.wfile.write(part)
                sent += len(part)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def transcribe(self, mode, body, entry):
        content_type = self.headers.get("Content-Type", "")
        match = re.search(r"boundary=\"?([^\";]+)\"?", content_type)
        if not match:
            return self.send_json(400, {"error": {"message": "expected multipart/form-data"}})
        fields, files, order = {}, {}, []
        for part in body.split(b"--" + match.group(1).encode())[1:-1]:
            # Each part sits between a line break after its boundary and one before the next.
            part = part[2:] if part.startswith(b"\r\n") else part
            part = part[:-2] if part.endswith(b"\r\n") else part
            head, _, data = part.partition(b"\r\n\r\n")
            disposition = re.search(rb'name="([^"]*)"(?:; filename="([^"]*)")?', head)
            if not disposition:
                continue
            name = disposition.group(1).decode()
            order.append(name)
            if disposition.group(2) is not None:
                files[name] = (disposition.group(2).decode(), data)
            else:
                fields[name] = data.decode()
        entry["fields"] = fields
        entry["order"] = order
        if "file" not in files:
            return self.send_json(400, {"error": {"message": "no file part"}})
        filename, data = files["file"]
        entry["file"] = {"name": filename, "size": len(data), "container": container_of(data),
                         "rms": wav_rms(data)}
        keep = os.environ.get("KESTRO_TEST_SAVE_UPLOAD")
        if keep:
            with open(keep, "wb") as saved:
                saved.write(data)
        if mode == "empty":
            return self.send_json(200, {"text": ""})
        self.send_json(200, {"text": "transcribed %d bytes of %s" % (len(data), filename)})


def container_of(data):
    """What the file's bytes are, by their signature: webm, mp4, ogg, wav, or unknown."""
    if data.startswith(b"\x1a\x45\xdf\xa3"):
        return "webm"
    if data[4:8] == b"ftyp":
        return "mp4"
    if data.startswith(b"OggS"):
        return "ogg"
    if data.startswith(b"RIFF") and data[8:12] == b"WAVE":
        return "wav"
    return "unknown"


def wav_rms(data):
    """The root mean square of a 16-bit PCM WAV file's samples, from 0 (silence) to 1 (full
    scale); None for any other file. Lets a test tell a recording of sound from one of silence."""
    if container_of(data) != "wav":
        return None
    at, samples = 12, b""
    while at + 8 <= len(data):  # walk the chunks to the data chunk
        size = struct.unpack_from("<I", data, at + 4)[0]
        if data[at:at + 4] == b"data":
            samples = data[at + 8:at + 8 + size]
            break
        at += 8 + size + (size & 1)
    count = len(samples) // 2
    if count == 0:
        return 0.0
    values = struct.unpack("<%dh" % count, samples[:count * 2])
    return math.sqrt(sum(v * v for v in values) / count) / 32768


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--lifetime", type=float, default=900, help="seconds until it stops")
    parser.add_argument("--api-key", default="", help="answer 401 unless this key is sent")
    args = parser.parse_args()

    try:
        server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    except OSError as error:
        # One line, not a traceback: whoever started it reads why from standard error.
        print("cannot listen on 127.0.0.1:%d: %s" % (args.port, error.strerror), file=sys.stderr)
        sys.exit(1)
    server.daemon_threads = True
    server.log = Log()
    server.api_key = args.api_key
    server.stopping = threading.Event()
    print("listening http://127.0.0.1:%d" % server.server_address[1], flush=True)
    worker = threading.Thread(target=server.serve_forever, daemon=True)
    worker.start()
    try:
        time.sleep(args.lifetime)
    except KeyboardInterrupt:
        pass
    server.stopping.set()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
