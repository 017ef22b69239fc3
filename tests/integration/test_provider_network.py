"""The way to the provider in the real program: a certificate authority the user trusts through
OpenSSL's own variables (a company's TLS-intercepting proxy, a local server's CA), a certificate
nobody vouches for refused with a reason, and a proxy from the environment that the pages'
requests and the update check alike go through, its login never shown."""

import json
import shutil
import tempfile
import unittest

from harness import KestroTestCase, TestProvider, update_host_env
from loopback_proxy import STAND_IN_HOST, LoginProxy
from loopback_tls import HttpsServer, make_certificates

# One request through the page's bridge: its status, or the error text the page gets.
FETCH_STATUS = """
const bridge = window.__KESTRO_BRIDGE__;
const rid = await bridge.invoke('http.fetch', {url: URL});
try {
  const head = await bridge.invoke('http.fetch_send', {rid});
  await bridge.invoke('http.fetch_cancel', {rid});
  return head.status;
} catch (e) {
  return String(e);
}
"""

UPDATE_CHECK = """
try {
  return {ok: await window.__KESTRO_BRIDGE__.invoke('updater.check', {})};
} catch (e) {
  return {error: String(e)};
}
"""


class CertificatesSetUp(KestroTestCase):
    """Certificates made for the class and an HTTPS server for each: one signed by the class's
    own CA, one self-signed; then what start_servers starts, then Kestro. The class cleanups end
    them in the reverse order."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kestro-tls.")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        made = make_certificates(cls.folder)
        cls.ca = made["ca"]
        cls.signed = HttpsServer(*made["signed"])
        cls.self_signed = HttpsServer(*made["self-signed"])
        cls.addClassCleanup(cls.self_signed.stop)
        cls.addClassCleanup(cls.signed.stop)
        cls.start_servers()
        super().setUpClass()

    @classmethod
    def start_servers(cls):
        """Starts what Kestro is to reach besides the HTTPS servers; each adds its own cleanup."""

    def fetch_status(self, url):
        return self.kestro.eval(FETCH_STATUS.replace("URL", json.dumps(url)))


class TrustedCertificatesTest(CertificatesSetUp):
    @classmethod
    def kestro_env(cls):
        return {"SSL_CERT_FILE": cls.ca, **update_host_env(cls.signed.url("/downloads/latest.json"))}

    def test_a_server_signed_by_the_ca_the_user_trusts_is_reached(self):
        self.assertEqual(self.fetch_status(self.signed.url("/v1/models")), 200)
        self.assertEqual(self.kestro.eval(UPDATE_CHECK), {"ok": None},
                         "the update check trusts the same certificates as the pages")

    def test_a_self_signed_certificate_is_refused_with_its_reason(self):
        self.assertEqual(self.fetch_status(self.self_signed.url("/v1/models")),
                         "error sending request: SSL certificate problem: self-signed certificate")
        self.assertEqual(self.self_signed.paths, [], "nothing was sent over the refused connection")


class ProxyFromTheEnvironmentTest(CertificatesSetUp):
    PASSWORD = "pr0xy-w0rd-9f3e"

    @classmethod
    def start_servers(cls):
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        cls.proxy = LoginProxy("kim", cls.PASSWORD)
        cls.addClassCleanup(cls.proxy.stop)

    @classmethod
    def kestro_env(cls):
        proxy_url = cls.proxy.url(f"kim:{cls.PASSWORD}")
        return {
            "http_proxy": proxy_url,
            "https_proxy": proxy_url,
            "no_proxy": "",
            "NO_PROXY": "",
            "SSL_CERT_FILE": cls.ca,
            **update_host_env(cls.signed.url("/downloads/latest.json", STAND_IN_HOST)),
        }

    def test_pages_and_the_update_check_go_through_it_with_its_login(self):
        models = self.provider.base().replace("127.0.0.1", STAND_IN_HOST) + "/models"
        self.assertEqual(self.fetch_status(models), 200)
        self.assertEqual(self.fetch_status(self.signed.url("/v1/models", STAND_IN_HOST)), 200)
        self.assertEqual(self.kestro.eval(UPDATE_CHECK), {"ok": None})

        tunnel = self.signed.url("", STAND_IN_HOST).removeprefix("https://")
        self.assertIn(("GET", models, True), self.proxy.seen)
        self.assertGreaterEqual(self.proxy.seen.count(("CONNECT", tunnel, True)), 2,
                                f"a page's request and the update check: {self.proxy.seen}")
        self.assertTrue(all(login for _, _, login in self.proxy.seen), self.proxy.seen)
        for log in (self.kestro.stdout(), self.kestro.stderr()):
            self.assertNotIn(self.PASSWORD, log)

    def test_a_server_on_this_computer_is_reached_directly(self):
        seen = len(self.proxy.seen)
        self.assertEqual(self.fetch_status(self.provider.base() + "/models"), 200)
        self.assertEqual(self.fetch_status(self.signed.url("/v1/models", "localhost")), 200)
        self.assertEqual(self.proxy.seen[seen:], [])


if __name__ == "__main__":
    unittest.main()
