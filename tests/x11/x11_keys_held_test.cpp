// Which keys the X11 Desktop adapter sees held, asked of one key or of several at one look.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "x11_desktop_suite.hpp"

namespace kestro {
namespace {

using kestro::testing::X11DesktopSuite;

constexpr VirtualKey kShift = 0x10;
constexpr VirtualKey kControl = 0x11;
constexpr VirtualKey kAlt = 0x12;
constexpr VirtualKey kLetterA = 0x41;

class X11KeysHeldTest : public X11DesktopSuite {
 protected:
  void TearDown() override {
    if (desktop_) send(kShift, true);
  }

  void send(VirtualKey key, bool up) {
    std::array<KeyEvent, 1> event{KeyEvent{key, 0, up ? kKeyUp : 0u}};
    ASSERT_EQ(desktop_->send_input(event), 1u);
  }
};

TEST_F(X11KeysHeldTest, AnyKeyDownAnswersForEveryKeyItIsAskedAbout) {
  send(kShift, false);
  struct Case {
    const char* name;
    std::vector<VirtualKey> keys;
    bool held;
  };
  const Case cases[] = {
      {"the held key alone", {kShift}, true},
      {"the held key last of several", {kControl, kAlt, kShift}, true},
      {"only keys that are up", {kControl, kAlt, kLetterA}, false},
      {"no keys", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop_->any_key_down(c.keys), c.held);
  }
  EXPECT_TRUE(desktop_->async_key_down(kShift));
  EXPECT_FALSE(desktop_->async_key_down(kControl));

  send(kShift, true);
  EXPECT_FALSE(desktop_->any_key_down(std::array{kControl, kAlt, kShift}));
  EXPECT_FALSE(desktop_->async_key_down(kShift));
}

}  // namespace
}  // namespace kestro
