// Which windows belong to a Tk application: the X11 Desktop adapter reads the registry Tk keeps
// on the root window, as a Tk program on the suite's server would have left it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/x11/x11_tk_registry.hpp"
#include "x11_desktop_suite.hpp"

// After the test library: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestro {
namespace {

using kestro::testing::X11DesktopSuite;

TEST(TkRegistryTest, EveryEntryThatNamesAWindowIsRead) {
  using namespace std::string_literals;
  EXPECT_EQ(x11::tk_communication_windows("800001 tk\0"s
                                          "600001 wish\0"s),
            (std::vector<Window>{0x800001, 0x600001}));
  EXPECT_EQ(x11::tk_communication_windows("a00003 git gui"), (std::vector<Window>{0xa00003}));
  EXPECT_TRUE(x11::tk_communication_windows("\0"s
                                            " tk\0"s
                                            "zz tk\0"s
                                            "0 tk\0"s
                                            "12x4 tk\0"s
                                            "800001\0"s)
                  .empty());
}

// Plays two programs: a Tk one, whose communication window is listed in the registry, and
// another one.
class X11TkRegistryTest : public X11DesktopSuite {
 protected:
  void SetUp() override {
    X11DesktopSuite::SetUp();
    tk_ = XOpenDisplay(server_->display().c_str());
    other_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(tk_, nullptr);
    ASSERT_NE(other_, nullptr);
  }

  void TearDown() override {
    if (tk_ != nullptr) {
      XDeleteProperty(tk_, DefaultRootWindow(tk_), XInternAtom(tk_, "InterpRegistry", False));
      XCloseDisplay(tk_);
    }
    if (other_ != nullptr) XCloseDisplay(other_);
  }

  static Window window_of(Display* display) {
    Window made = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSync(display, False);
    return made;
  }

  void register_interpreters(const std::string& registry) {
    XChangeProperty(tk_, DefaultRootWindow(tk_), XInternAtom(tk_, "InterpRegistry", False),
                    XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(registry.data()),
                    static_cast<int>(registry.size()));
    XSync(tk_, False);
  }

  static std::string entry(Window communication, const char* name) {
    char id[32];
    std::snprintf(id, sizeof id, "%lx ", communication);
    return id + std::string(name) + std::string(1, '\0');
  }

  Display* tk_ = nullptr;
  Display* other_ = nullptr;
};

TEST_F(X11TkRegistryTest, AWindowOfAClientThatRegisteredAnInterpreterPastesBesideItsSelection) {
  const Window communication = window_of(tk_);
  const Window text_window = window_of(tk_);
  const Window elsewhere = window_of(other_);
  const auto handle = [](Window window) { return static_cast<WindowHandle>(window); };

  EXPECT_FALSE(desktop_->pastes_beside_selection(handle(text_window))) << "no registry yet";

  // An interpreter of a program that has ended (no client of the server makes such ids), and an
  // entry that names no window.
  register_interpreters(entry(0x3fe00001, "stale") + "zz broken" + std::string(1, '\0') +
                        entry(communication, "tk"));
  EXPECT_TRUE(desktop_->pastes_beside_selection(handle(text_window)));
  EXPECT_TRUE(desktop_->pastes_beside_selection(handle(communication)));
  EXPECT_FALSE(desktop_->pastes_beside_selection(handle(elsewhere)));
  EXPECT_FALSE(desktop_->pastes_beside_selection(0));

  register_interpreters(entry(window_of(other_), "wish"));
  EXPECT_FALSE(desktop_->pastes_beside_selection(handle(text_window))) << "the Tk program ended";
}

}  // namespace
}  // namespace kestro
