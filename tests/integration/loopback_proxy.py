"""An HTTP proxy on the loopback interface that wants a login, as company proxies do: it tunnels
CONNECT and forwards plain requests, and notes each request with the login it came with. Kestro
goes to a server on its own computer directly, so the tests name their servers by a stand-in host
name that only this proxy knows: it takes every request to 127.0.0.1, and nothing is ever looked
up or sent anywhere else."""

import base64
import http.server
import select
import socket
import threading
import urllib.parse

STAND_IN_HOST = "provider.example"


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _admitted(self):
        """Notes the request; answers 407 unless it carries the proxy's login."""
        login = self.headers.get("Proxy-Authorization", "")
        self.server.seen.append((self.command, self.path, login == self.server.wanted_login))
        if login == self.server.wanted_login:
            return True
        body = b"<html><head><title>407 Proxy Authentication Required</title></head></html>"
        self.send_response(407)
        self.send_header("Proxy-Authenticate", 'Basic realm="test"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        return False

    def do_CONNECT(self):
        if not self._admitted():
            return
        host, port = self.path.rsplit(":", 1)
        if host != STAND_IN_HOST:
            self.send_error(403)
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        ends = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(ends, [], [], 30)
                if not ready:
                    return
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)
        except OSError:
            return
        finally:
            upstream.close()

    def _forward(self):
        if not self._admitted():
            return
        target = urllib.parse.urlsplit(self.path)
        if target.hostname != STAND_IN_HOST:
            self.send_error(403)
            return
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        lines = [f"{self.command} {target.path or '/'}{'?' + target.query if target.query else ''} HTTP/1.1"]
        lines += [f"{name}: {value}" for name, value in self.headers.items()
                  if name.lower() not in ("proxy-authorization", "proxy-connection", "connection")]
        lines.append("Connection: close")
        self.close_connection = True
        with socket.create_connection(("127.0.0.1", target.port or 80), timeout=30) as upstream:
            upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode() + body)
            while data := upstream.recv(65536):
                self.wfile.write(data)

    do_GET = _forward
    do_POST = _forward


class LoginProxy(http.server.ThreadingHTTPServer):
    """`url(login)` is the proxy's address with that login in it, as a user writes it in
    https_proxy; `seen` lists (method, target, whether the right login came)."""

    daemon_threads = True

    def __init__(self, user, password):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.wanted_login = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
        self.seen = []
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, login):
        return f"http://{login}@127.0.0.1:{self.server_address[1]}"

    def stop(self):
        self.shutdown()
        self.server_close()
