"""A private session bus and a stand-in for the tray host's StatusNotifierWatcher, so the tray
icon can be tested where no desktop runs. Every process started here is ended by its own id."""

import os
import subprocess
import tempfile
import threading

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import Kestro, end_process  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
"""


class SessionBus:
    """A dbus-daemon of our own on a socket in a temporary directory."""

    def __init__(self):
        self._dir = tempfile.mkdtemp(prefix="kestro-bus.")
        self.address = f"unix:path={self._dir}/bus"
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = GLib.get_monotonic_time() + 10_000_000
        while not os.path.exists(f"{self._dir}/bus"):
            if GLib.get_monotonic_time() > deadline:
                raise AssertionError("dbus-daemon did not start")
            GLib.usleep(20_000)

    def connect(self):
        return Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def stop(self):
        end_process(self.process)
        for name in os.listdir(self._dir):
            os.unlink(os.path.join(self._dir, name))
        os.rmdir(self._dir)


class Watcher:
    """Owns org.kde.StatusNotifierWatcher on the bus and records who registers, answering on a
    main loop of its own thread."""

    def __init__(self, bus: SessionBus):
        self.registered = []  # (sender, service)
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop(self._context)
        self._ready = threading.Event()
        self._bus = bus
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise AssertionError("the watcher stand-in did not start")

    def _run(self):
        self._context.push_thread_default()
        connection = self._bus.connect()
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        connection.register_object("/StatusNotifierWatcher", node.interfaces[0], self._call,
                                   self._property, None)
        Gio.bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: self._ready.set(), None)
        self._loop.run()
        # Closed here, not whenever Python frees it: a stopped watcher leaves the bus at once, as
        # a tray host that quits does.
        connection.close_sync(None)
        self._context.pop_thread_default()

    def _call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            self.registered.append((sender, params.unpack()[0]))
        invocation.return_value(None)

    def _property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [service for _, service in self.registered])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def stop(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(10)


class Item:
    """The registered StatusNotifierItem as a tray host sees it."""

    def __init__(self, connection, name, path="/StatusNotifierItem"):
        self._connection = connection
        self.name = name
        self.path = path

    def property(self, name):
        reply = self._connection.call_sync(
            self.name, self.path, "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), None,
            Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def call(self, method, *args):
        self._connection.call_sync(self.name, self.path, "org.kde.StatusNotifierItem",
                                   method, GLib.Variant("(ii)", args), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)

    def menu_layout(self):
        """The menu's entries as (id, properties, children) trees."""
        reply = self._connection.call_sync(
            self.name, self.property("Menu"), "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
        _, (_, _, children) = reply.unpack()
        return children

    def menu_items(self):
        """{label: id} of the menu's entries."""
        return {child[1].get("label"): child[0] for child in self.menu_layout()}

    def click_menu(self, item_id):
        self._connection.call_sync(
            self.name, self.property("Menu"), "com.canonical.dbusmenu", "Event",
            GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), None,
            Gio.DBusCallFlags.NONE, 5000, None)


def kestro_with_a_tray_host(test):
    """Kestro on a session bus of its own, with a tray host watching for its item; the test's
    clean-up ends all three. Answers (kestro, bus, watcher)."""
    bus = SessionBus()
    test.addCleanup(bus.stop)
    watcher = Watcher(bus)
    test.addCleanup(watcher.stop)
    kestro = Kestro(env={"DBUS_SESSION_BUS_ADDRESS": bus.address}).wait_loaded()
    test.addCleanup(kestro.stop)
    return kestro, bus, watcher
