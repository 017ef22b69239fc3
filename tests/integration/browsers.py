"""Firefox ESR and Chromium for the browser tests, each in a process of its own with a private
profile, showing one page. Every address but loopback goes to a closed loopback port, and the
browsers' own background traffic (updates, telemetry, safe browsing) is switched off. Every
process started here is ended by its own id."""

import os
import shutil
import subprocess
import tempfile

from harness import end_process, wait_for, xdotool

# A port nothing listens on: a request to anywhere but loopback fails at once.
NOWHERE = "127.0.0.1:9"

FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "browser.startup.firstrunSkipsHomepage": True,
    "startup.homepage_welcome_url": "",
    "browser.tabs.warnOnClose": False,
    "browser.sessionstore.resume_from_crash": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.enabled": False,
    "app.normandy.enabled": False,
    "extensions.update.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.newtabpage.enabled": False,
    "signon.rememberSignons": False,
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.share_proxy_settings": True,
}


def _pref_line(name, value):
    if isinstance(value, bool):
        text = "true" if value else "false"
    elif isinstance(value, int):
        text = str(value)
    else:
        text = '"' + value + '"'
    return f'user_pref("{name}", {text});\n'


class Browser:
    """One browser window showing url, found by its window class (one browser runs at a time)."""

    NAME = ""

    def __init__(self, url):
        self.home = tempfile.mkdtemp(prefix=f"kestro-{self.NAME}.")
        env = dict(os.environ, HOME=self.home, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.process = subprocess.Popen(self.command(url), env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.xid = wait_for(self._window, timeout=180, interval=0.2, what=f"{self.NAME}'s window")

    def _window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", self.WINDOW_CLASS],
                             capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def activate(self):
        xdotool("windowactivate", "--sync", self.xid)

    def close(self):
        # The browser's helper processes are in the session it leads; its main process ends them.
        end_process(self.process, timeout=20)
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        shutil.rmtree(self.home, ignore_errors=True)


class Firefox(Browser):
    NAME = "firefox"
    WINDOW_CLASS = "^firefox"

    def command(self, url):
        profile = os.path.join(self.home, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.write("".join(_pref_line(name, value) for name, value in FIREFOX_PREFS.items()))
        return ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                "--width", "900", "--height", "700", url]


class Chromium(Browser):
    NAME = "chromium"
    WINDOW_CLASS = "^chromium"

    def command(self, url):
        return ["chromium", f"--user-data-dir={os.path.join(self.home, 'profile')}",
                "--no-first-run", "--no-default-browser-check", "--disable-sync",
                "--disable-background-networking", "--disable-component-update",
                "--disable-default-apps", "--disable-extensions", "--password-store=basic",
                "--disable-features=Translate,MediaRouter,OptimizationHints",
                f"--proxy-server=http://{NOWHERE}", "--disable-gpu",
                "--window-size=900,700", "--window-position=0,0",
                # The tests run as root on CI, where Chromium starts only without its sandbox; the
                # page it shows is the test's own on loopback.
                *(["--no-sandbox"] if os.geteuid() == 0 else []),
                url]
