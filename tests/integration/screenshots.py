"""Pictures of real windows for the test artefacts: a window's own pixels, with its alpha channel
where it has one (the status pill and the review popup are transparent around their shapes)."""

import os

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402

_display = None


def artefacts_dir(kind: str) -> str:
    """A folder under the build tree (KESTRO_ARTEFACTS), else under /tmp."""
    root = os.environ.get("KESTRO_ARTEFACTS") or "/tmp/kestro-artefacts"
    path = os.path.join(root, kind)
    os.makedirs(path, exist_ok=True)
    return path


def capture_window(xid: int, path: str):
    """Writes the window's current pixels to a PNG; answers (width, height, has_alpha)."""
    global _display
    if _display is None:
        _display = Gdk.Display.open(os.environ["DISPLAY"])
        if _display is None:
            raise AssertionError("cannot open the X display for screenshots")
    window = GdkX11.X11Window.foreign_new_for_display(_display, xid)
    if window is None:
        raise AssertionError(f"window {xid} is gone")
    # GDK keeps one object per foreign window and its size from when it first saw it; a window
    # resized since (the review popup is, for every review) is asked for its size now.
    _x, _y, width, height = window.get_geometry()
    pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, width, height)
    if pixbuf is None:
        raise AssertionError(f"cannot read the pixels of window {xid}")
    pixbuf.savev(path, "png", [], [])
    return pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_has_alpha()


def pixel(path: str, x: int, y: int):
    """(r, g, b, a) of one pixel of a PNG written by capture_window."""
    from gi.repository import GdkPixbuf

    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    channels = pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    offset = y * pixbuf.get_rowstride() + x * channels
    values = tuple(data[offset:offset + channels])
    return values if channels == 4 else values + (255,)
