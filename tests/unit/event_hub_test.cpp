#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

struct Recorder {
  std::vector<std::string> got;
  EventHub hub{[this](const std::string& label, const std::string& name, const std::string& json) {
    got.push_back(label + "|" + name + "|" + json);
  }};
};

TEST(EventHub, BroadcastGoesToEveryListenerOnceAndEmitToOnlyItsTarget) {
  Recorder r;
  r.hub.listen("main", "second-instance");
  r.hub.listen("main", "second-instance");  // twice is still once
  r.hub.listen("review", "second-instance");
  ASSERT_TRUE(r.hub.broadcast("second-instance", nullptr).ok());
  EXPECT_EQ(r.got, (std::vector<std::string>{"main|second-instance|null",
                                             "review|second-instance|null"}));
  r.got.clear();
  ASSERT_TRUE(r.hub.emit_to("review", "second-instance", Json{{"a", 1}}).ok());
  EXPECT_EQ(r.got, std::vector<std::string>{"review|second-instance|{\"a\":1}"});
}

TEST(EventHub, AReloadedPageForgetsItsListeners) {
  Recorder r;
  r.hub.listen("overlay", "overlay-start");
  r.hub.forget("overlay");
  ASSERT_TRUE(r.hub.broadcast("overlay-start", "translate").ok());
  EXPECT_TRUE(r.got.empty());
}

TEST(EventHub, RefusesNamesThatAreNotEventNames) {
  Recorder r;
  for (const char* name : {"", "has space", "quote\"", "semi;colon", "<tag>"}) {
    EXPECT_FALSE(r.hub.broadcast(name, nullptr).ok()) << name;
  }
}

}  // namespace
}  // namespace kestro
