// The work area the X11 Desktop adapter reads from the managed windows' struts, as the window
// manager lists them: panels and docks of either kind of strut among many ordinary windows, and a
// window that has gone since it was listed.

#include <gtest/gtest.h>

#include <vector>

#include "x11_desktop_suite.hpp"

// After the test library: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestro {
namespace {

using kestro::testing::X11DesktopSuite;

constexpr int kWidth = 640;  // the suite's screen
constexpr int kHeight = 480;

// Plays the window manager: makes windows and lists them in _NET_CLIENT_LIST.
class X11WorkAreaTest : public X11DesktopSuite {
 protected:
  void SetUp() override {
    X11DesktopSuite::SetUp();
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
  }

  void TearDown() override {
    if (display_ == nullptr) return;
    for (const char* name : {"_NET_CLIENT_LIST", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"}) {
      XDeleteProperty(display_, DefaultRootWindow(display_), atom(name));
    }
    for (Window window : windows_) XDestroyWindow(display_, window);
    XCloseDisplay(display_);
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  Window window(const char* strut = nullptr, const std::vector<long>& values = {}) {
    Window made = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    if (strut != nullptr) {
      XChangeProperty(display_, made, atom(strut), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(values.data()),
                      static_cast<int>(values.size()));
    }
    windows_.push_back(made);
    return made;
  }

  void list(const std::vector<Window>& clients) {
    std::vector<long> ids(clients.begin(), clients.end());
    XChangeProperty(display_, DefaultRootWindow(display_), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()),
                    static_cast<int>(ids.size()));
    XSync(display_, False);
  }

  void set_root_cardinals(const char* name, const std::vector<long>& values) {
    XChangeProperty(display_, DefaultRootWindow(display_), atom(name), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  std::vector<Window> windows_;
};

TEST_F(X11WorkAreaTest, EveryListedWindowsStrutIsLeftOut) {
  std::vector<Window> clients;
  for (int i = 0; i < 40; ++i) clients.push_back(window());  // ordinary windows, no strut
  // A bottom panel across the screen, with the partial strut a current panel sets.
  clients.insert(clients.begin() + 7,
                 window("_NET_WM_STRUT_PARTIAL", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, kWidth - 1}));
  // An older dock on the left edge, with only the plain strut.
  clients.insert(clients.begin() + 23, window("_NET_WM_STRUT", {30, 0, 0, 0}));
  // A window the manager still lists but that has gone: its struts cannot be read.
  Window gone = window("_NET_WM_STRUT", {0, 0, 100, 0});
  clients.insert(clients.begin() + 31, gone);
  XDestroyWindow(display_, gone);
  windows_.pop_back();
  // A strut of the wrong size is not one.
  clients.push_back(window("_NET_WM_STRUT", {0, 55}));
  list(clients);

  auto area = desktop_->monitor_work_area(ScreenPoint{320, 240}, MonitorFallback::Primary);

  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->left, 30);
  EXPECT_EQ(area->top, 0);
  EXPECT_EQ(area->right, kWidth);
  EXPECT_EQ(area->bottom, kHeight - 40);
}

TEST_F(X11WorkAreaTest, NoListedWindowsLeaveTheWholeScreen) {
  list({});

  auto area = desktop_->monitor_work_area(ScreenPoint{10, 10}, MonitorFallback::Primary);

  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->left, 0);
  EXPECT_EQ(area->top, 0);
  EXPECT_EQ(area->right, kWidth);
  EXPECT_EQ(area->bottom, kHeight);
}

// The window manager's own work area for the desktop in front narrows the one the struts leave;
// it states one rectangle for each desktop.
TEST_F(X11WorkAreaTest, TheCurrentDesktopsStatedWorkAreaNarrowsIt) {
  list({window("_NET_WM_STRUT", {0, 0, 0, 40})});
  set_root_cardinals("_NET_WORKAREA", {0, 0, kWidth, kHeight, 0, 25, kWidth - 50, kHeight - 25});
  struct Case {
    std::vector<long> current;  // _NET_CURRENT_DESKTOP, or none
    ScreenRect expected;
  };
  const std::vector<Case> cases = {
      {{1}, ScreenRect{0, 25, kWidth - 50, kHeight - 40}},
      {{0}, ScreenRect{0, 0, kWidth, kHeight - 40}},
      {{}, ScreenRect{0, 0, kWidth, kHeight - 40}},   // unstated: the first desktop's
      {{7}, ScreenRect{0, 0, kWidth, kHeight - 40}},  // past the list: the first desktop's
  };
  for (const Case& c : cases) {
    if (c.current.empty()) {
      XDeleteProperty(display_, DefaultRootWindow(display_), atom("_NET_CURRENT_DESKTOP"));
      XSync(display_, False);
    } else {
      set_root_cardinals("_NET_CURRENT_DESKTOP", c.current);
    }
    auto area = desktop_->monitor_work_area(ScreenPoint{10, 10}, MonitorFallback::Primary);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->left, c.expected.left);
    EXPECT_EQ(area->top, c.expected.top);
    EXPECT_EQ(area->right, c.expected.right);
    EXPECT_EQ(area->bottom, c.expected.bottom);
  }
}

}  // namespace
}  // namespace kestro
