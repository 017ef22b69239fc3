"""A newer Kestro on offer: a package of the next-version build, signed with a key made for the
test and served, with its manifest, by a local update host whose answers a test can spoil."""

import base64
import http.server
import json
import os
import platform
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "build-update-package.sh")


class UpdateHost(http.server.ThreadingHTTPServer):
    """Serves the manifest and the package; `mode` says how the package (or manifest) goes out."""

    daemon_threads = True

    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), UpdateHandler)
        self.folder = folder
        self.mode = "whole"
        self.manifest_mode = "whole"
        self.sent = 0  # bytes of endless bodies sent
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def base(self):
        return f"http://127.0.0.1:{self.server_address[1]}/downloads"

    def stop(self):
        self.shutdown()
        self.server_close()


class UpdateHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        host = self.server
        name = self.path.rsplit("/", 1)[-1]
        path = os.path.join(host.folder, name)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        mode = host.manifest_mode if name == "latest.json" else host.mode
        if mode == "silent":
            time.sleep(15)  # longer than the test build's stall limit
            return
        if mode in ("endless", "trickle"):
            self.send_endlessly(mode)
            return
        if mode == "tampered":
            body = body[:-100] + bytes(b ^ 0x01 for b in body[-100:])
        self.send_response(200)
        if mode != "unknown-size":
            self.send_header("Content-Length", str(len(body)))
        if mode == "labelled-gzip":
            # As a host does that takes the .gz for an encoding of the archive inside.
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if mode == "stops":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            return  # the connection closes with the rest missing
        for at in range(0, len(body), 256 * 1024):
            self.wfile.write(body[at:at + 256 * 1024])

    def send_endlessly(self, mode):
        """A body that never ends: as fast as the connection takes it, or a trickle of 2 bytes a
        second, which is never silent long enough for a stall limit. Until Kestro hangs up."""
        self.send_response(200)
        self.end_headers()
        piece = os.urandom(256 * 1024) if mode == "endless" else b"{ "
        try:
            while True:
                self.wfile.write(piece)
                self.wfile.flush()
                self.server.sent += len(piece)
                if mode == "trickle":
                    time.sleep(1)
        except (BrokenPipeError, ConnectionResetError):
            pass


THIS_PLATFORM = f"linux-{platform.machine()}"


class OfferedUpdate:
    """The next-version build (KESTRO_NEXT_VERSION_BINARY), or `program`, packaged as `version`
    with `notes`, signed and served from a folder under `work`. With `signed_as` (version,
    platform) the package is signed as that release, as scripts/build-update-package.sh signs
    every release, and the manifest still announces it as `version` for this platform: an older
    release or another platform's passed off as the new one."""

    def __init__(self, work, version="9.9.0", notes="Test release", program=None, signed_as=None):
        served = os.path.join(work, "served")
        public_key_path = os.path.join(work, "test.pub")
        secret_key_path = os.path.join(work, "test.key")
        subprocess.run(["minisign", "-G", "-W", "-p", public_key_path, "-s", secret_key_path],
                       check=True, capture_output=True)
        self.host = UpdateHost(served)
        self.secret_key_path = secret_key_path
        self.notes = notes
        signed_version, signed_platform = signed_as or (version, THIS_PLATFORM)
        self.package_as(program or os.environ["KESTRO_NEXT_VERSION_BINARY"], signed_version,
                        signed_platform)
        if signed_as:
            manifest_path = os.path.join(served, "latest.json")
            with open(manifest_path) as f:
                manifest = json.load(f)
            manifest["version"] = version
            manifest["platforms"] = {THIS_PLATFORM: manifest["platforms"][signed_platform]}
            with open(manifest_path, "w") as f:
                json.dump(manifest, f)
        with open(public_key_path, "rb") as f:
            self.public_key = base64.b64encode(f.read()).decode()

    def package_as(self, program, version, platform_key=THIS_PLATFORM):
        """Builds and signs a package of `program` as the release script does; its manifest
        replaces the one served."""
        served = self.host.folder
        for name in os.listdir(served) if os.path.isdir(served) else ():
            os.remove(os.path.join(served, name))
        subprocess.run([PACKAGE_SCRIPT, "--program", program, "--version", version,
                        "--platform", platform_key, "--secret-key", self.secret_key_path,
                        "--base-url", self.host.base, "--out", served, "--notes", self.notes],
                       check=True, capture_output=True)

    def env(self):
        """What a Kestro needs to check this host and trust this key."""
        return {
            "KESTRO_TEST_UPDATE_ENDPOINT": self.host.base + "/latest.json",
            "KESTRO_TEST_UPDATE_PUBKEY": self.public_key,
        }

    def package(self):
        folder = self.host.folder
        name = next(n for n in os.listdir(folder) if n.endswith(".tar.gz"))
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def stop(self):
        self.host.stop()
