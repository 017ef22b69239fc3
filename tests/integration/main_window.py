"""Drives the main window's pages like a person: clicks, typing into fields, keys pressed with
xdotool; reads what the page shows and what the settings store holds."""

import json
import os

from harness import Kestro, wait_for, xdotool

SETTINGS = "return JSON.parse(localStorage.getItem('kestro_settings_v1') || '{}')"

# Sets a field's value the way typing does (the input event), or a drop-down's the way a choice
# does (the change event).
SET_VALUE = """
const field = document.querySelector(SELECTOR);
if (!field) throw new Error('no field ' + SELECTOR);
const proto = field instanceof HTMLSelectElement ? HTMLSelectElement.prototype
  : field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, VALUE);
field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', {bubbles: true}));
return true;
"""

CLICK = """
const element = document.querySelector(SELECTOR);
if (!element) throw new Error('nothing to click at ' + SELECTOR);
element.click();
return true;
"""


def artefact_dir(*parts):
    """Where screenshots are kept: the test artefacts of the build tree (KESTRO_ARTEFACTS)."""
    base = os.path.join(os.environ.get("KESTRO_ARTEFACTS") or "/tmp/kestro-artefacts", "main_window", *parts)
    os.makedirs(base, exist_ok=True)
    return base


class MainWindow:
    """The main window of one running Kestro."""

    def __init__(self, kestro: Kestro):
        self.kestro = kestro

    def eval(self, script):
        return self.kestro.eval(script)

    def exists(self, selector):
        return self.eval(f"return !!document.querySelector({json.dumps(selector)})")

    def wait(self, selector, what=None, timeout=15.0):
        return wait_for(lambda: self.exists(selector), timeout=timeout, what=what or selector)

    def text(self, selector):
        return self.eval(f"return document.querySelector({json.dumps(selector)})?.textContent ?? null")

    def texts(self, selector):
        return self.eval(
            f"return [...document.querySelectorAll({json.dumps(selector)})].map(e => e.textContent)")

    def attr(self, selector, name):
        return self.eval(
            f"return document.querySelector({json.dumps(selector)})?.getAttribute({json.dumps(name)}) ?? null")

    def value(self, selector):
        return self.eval(f"return document.querySelector({json.dumps(selector)})?.value ?? null")

    def click(self, selector):
        self.eval(CLICK.replace("SELECTOR", json.dumps(selector)))

    def set_value(self, selector, value):
        self.eval(SET_VALUE.replace("SELECTOR", json.dumps(selector)).replace("VALUE", json.dumps(value)))

    def settings(self):
        return self.eval(SETTINGS)

    def open_page(self, page_id):
        self.click(f'.nav-item[data-page="{page_id}"]')
        self.wait(f'.page-body[data-page="{page_id}"] .grid', what=f"the {page_id} page")

    def log_messages(self):
        return self.texts("#activity-log .log-message")

    def wait_ready(self):
        """Until the stored keys are unlocked; the quick-start dialog opens in the same frame."""
        self.wait('.app[data-ready="yes"]', what="the settings to be unlocked")

    def finish_quick_start(self):
        """Closes the quick-start dialog of a first start with "Skip", when it is open."""
        self.wait_ready()
        if self.exists("#onboarding-skip"):
            self.click("#onboarding-skip")
            wait_for(lambda: not self.exists("#onboarding"), what="the dialog to close")

    def focus(self, selector=None):
        """Brings the main window in front (so xdotool's keys reach it) and focuses a control."""
        xid = self.kestro.windows()["main"]["xid"]
        xdotool("windowactivate", "--sync", xid)
        if selector:
            self.eval(f"document.querySelector({json.dumps(selector)}).focus(); return true;")
            wait_for(lambda: self.eval(
                f"return document.activeElement === document.querySelector({json.dumps(selector)})"
                " && document.hasFocus()"), what=f"focus on {selector}")

    def resize(self, width, height):
        xid = self.kestro.windows()["main"]["xid"]
        xdotool("windowsize", "--sync", xid, width, height)
        wait_for(lambda: self.eval("return [innerWidth, innerHeight]") == [width, height],
                 what=f"the page at {width}x{height}")
