"""Certificates made for one test (a CA of its own, a server certificate it signed, a self-signed
one) and an HTTPS server on the loopback interface that answers like a provider and an update
host. Everything lives in a temporary folder and on 127.0.0.1 only."""

import datetime
import http.server
import ipaddress
import json
import os
import platform
import ssl
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

# provider.example: the name by which tests reach it through their proxy (loopback_proxy.py).
LOOPBACK_NAMES = [x509.DNSName("localhost"), x509.DNSName("provider.example"),
                  x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _certificate(subject, key, issuer, issuer_key, ca):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=30))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if not ca:
        builder = builder.add_extension(x509.SubjectAlternativeName(LOOPBACK_NAMES), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def _write(folder, name, key, certificate):
    key_path = os.path.join(folder, name + "-key.pem")
    certificate_path = os.path.join(folder, name + ".pem")
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    with open(certificate_path, "wb") as f:
        f.write(certificate.public_bytes(serialization.Encoding.PEM))
    return certificate_path, key_path


def make_certificates(folder):
    """Writes ca.pem (what a user would add as trusted), signed.pem (a server certificate that
    CA signed for localhost and 127.0.0.1) and self-signed.pem, each with its key; answers
    {"ca": path, "signed": (certificate, key), "self-signed": (certificate, key)}."""
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = _name("Kestro Test Intercepting CA")
    ca = _certificate(ca_name, ca_key, ca_name, ca_key, ca=True)
    ca_path, _ = _write(folder, "ca", ca_key, ca)
    signed_key = ec.generate_private_key(ec.SECP256R1())
    signed = _write(folder, "signed", signed_key,
                    _certificate(_name("localhost"), signed_key, ca_name, ca_key, ca=False))
    own_key = ec.generate_private_key(ec.SECP256R1())
    self_signed = _write(folder, "self-signed", own_key,
                         _certificate(_name("localhost"), own_key, _name("localhost"), own_key,
                                      ca=False))
    return {"ca": ca_path, "signed": signed, "self-signed": self_signed}


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self, value):
        body = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.server.paths.append(self.path)
        if self.path.endswith("/latest.json"):
            # Nothing newer than any build: the check answers "no update".
            return self._answer({"version": "0.0.1", "platforms": {
                f"linux-{platform.machine()}": {"url": "https://127.0.0.1:9/none",
                                                "signature": "none"}}})
        return self._answer({"data": [{"id": "tls-model"}]})

    def do_POST(self):
        self.server.paths.append(self.path)
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        return self._answer({"choices": [{"message": {"content": "[tls reply] ok"}}]})


class HttpsServer(http.server.ThreadingHTTPServer):
    """Answers /v1/models, /v1/chat/completions and /downloads/latest.json over TLS with the
    given certificate; `paths` lists the requests that got through the handshake."""

    daemon_threads = True

    def __init__(self, certificate, key):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.paths = []
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        # The handshake runs in the request's own thread, so a refused one stops nothing else.
        self.socket = context.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate: what the tests look for, not a fault

    def url(self, path, host="127.0.0.1"):
        return f"https://{host}:{self.server_address[1]}{path}"

    def stop(self):
        self.shutdown()
        self.server_close()
