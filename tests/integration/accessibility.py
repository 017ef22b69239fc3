"""The test session's accessibility bus (AT-SPI), for the tests that read what programs publish
on it or start programs that publish there."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402,F401

from harness import wait_for  # noqa: E402


def accessibility_bus():
    """The address of the session's accessibility bus, once a client can connect to it.

    The bus launcher is started on the first question for it; the address it tells may be
    reachable a moment later, and an address left on the display by a launcher that has gone
    is never reachable. The client library ends the process when it cannot connect, so the
    address is asked for and tried here first, and handed to Kestro and to the library."""
    def reachable_address():
        try:
            session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                      None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE,
                                      5000, None)
            address = reply.unpack()[0]
            Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None).close_sync(None)
            return address
        except GLib.Error:
            return None
    return wait_for(reachable_address, timeout=30, what="the accessibility bus")


def find(node, match, depth=0):
    """The first accessible below node for which match(node) holds, depth first."""
    if match(node):
        return node
    if depth > 60:
        return None
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        found = child is not None and find(child, match, depth + 1)
        if found:
            return found
    return None


def application_of(pid):
    """The program of that process on the accessibility bus, or None."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except GLib.Error:
            continue
    return None
