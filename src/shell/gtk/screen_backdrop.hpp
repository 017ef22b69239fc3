#pragma once
// What lies under a transparent window on a screen that no compositor blends.
//
// Without a compositor the X server shows the transparent pixels of a window with an alpha
// channel as black: the status pill and the review popup would sit in black boxes. So there the
// screen's pixels under the window are taken just before it is shown and painted behind its page,
// and the rounded shapes sit on what was below them. They are taken where a compositor runs as
// well and painted only while none does, since a compositor may stop or start while the window
// is shown: the window is then drawn again (see GtkShellWindow).
//
// Painting beneath the page is enough where the page is fully transparent, but not under its
// translucent pixels (a soft shadow, an anti-aliased rim): the engine, rendering in software
// without a compositor, lays each partial repaint of a translucent region over the pixels of the
// frame before, so the shadow darkens frame by frame into a hard band. So the page is given the
// picture as well, to draw beneath its content itself: the engine then only ever writes opaque
// pixels, and a repaint replaces what was there.
//
// The screen is asked for its pixels just before the window is mapped, and the answer is read
// only when something draws with it: the server answers requests in order, so the picture is of
// the screen without the window, and the show does not wait for it. Where a compositor runs,
// nothing may ever need it.

#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

class ScreenBackdrop {
 public:
  ScreenBackdrop() = default;
  ScreenBackdrop(const ScreenBackdrop&) = delete;
  ScreenBackdrop& operator=(const ScreenBackdrop&) = delete;
  ~ScreenBackdrop();

  // Takes the screen's pixels in the column (GTK pixels) the window is about to be shown in, from
  // the top of the screen to its bottom, so that the window can grow or move up and down in it
  // while shown (the review popup does when its answer ends); where a compositor runs, only the
  // rows of the window's place. Forgets what was taken before.
  void take(GtkWidget* window, int x, int y, int width, int height);
  // Paints what was taken at the window's place beneath what the window has drawn; nothing when
  // nothing was taken or a compositor blends the window now.
  void paint(cairo_t* cr, GtkWidget* window);
  // Sets up GDK's reading of the screen ahead of the first take, where the screen's pixels cannot
  // be read directly: the first one otherwise spent about 150 ms on it (on a busy machine), and
  // the first status pill of the day waited for it.
  static void prepare(GdkScreen* screen);

  // The rows of what was taken that a page script asked for (its image's query), as an
  // uncompressed image file; empty when nothing was taken or the query is of an earlier take.
  std::vector<std::uint8_t> image(std::string_view query);
  // A script for the window's page that draws, beneath its content, the part of the picture its
  // inside covers at (x, y), `height` rows high, served at `image_path`; or, when nothing was
  // taken or a compositor blends the window, one that takes it away. Only the rows the window
  // covers are asked for, a tenth of the column for the pill: the page decodes them on the
  // hotkey's path.
  std::string page_script(GtkWidget* window, int x, int y, int height, std::string_view image_path,
                          double zoom) const;
  // The script that takes the picture away from the page.
  static const char* page_script_taking_it_away();

 private:
  // A request for the screen's pixels whose answer has not been read yet.
  struct PendingRead {
    xcb_connection_t* connection = nullptr;
    xcb_get_image_cookie_t cookie{};
    int width = 0;  // device pixels
    int height = 0;
    int scale = 1;
  };

  void forget();
  // Asks the X server for the pixels without waiting for them; false where its pixels are not
  // in the image layout read here (32-bit pixels in the machine's byte order, 8 bits a colour).
  bool ask(GdkWindow* root, int left, int top, int width, int height, int scale);
  // Reads the answer of a pending request into `pixels_`.
  void settle();
  bool taken() const { return pixels_ != nullptr || pending_.has_value(); }

  std::optional<PendingRead> pending_;
  cairo_surface_t* pixels_ = nullptr;
  int left_ = 0;   // the column's left edge on the screen
  int top_ = 0;    // and its top edge
  int width_ = 0;  // its size in GTK pixels
  int height_ = 0;
  unsigned takes_ = 0;
};

}  // namespace kestro
