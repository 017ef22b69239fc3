// Capture requests: the microphone for our own pages, nothing else. (The test machines have no
// camera, so the refusals cannot be shown in the real program.)

#include "shell/media_permission.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(MediaPermissionTest, OnlyOurOwnPagesGetTheMicrophoneAndNothingElse) {
  const struct {
    MediaRequest request;
    bool granted;
  } cases[] = {
      {{.own_page = true, .audio = true}, true},
      {{.own_page = false, .audio = true}, false},
      {{.own_page = true, .audio = false, .video = true}, false},
      {{.own_page = true, .audio = true, .video = true}, false},
      {{.own_page = true, .audio = true, .display = true}, false},
      {{.own_page = true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grant_media_request(c.request), c.granted)
        << c.request.own_page << c.request.audio << c.request.video << c.request.display;
  }
}

}  // namespace
}  // namespace kestro
