#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

constexpr auto kPage = EventHub::Source::page_events;
constexpr auto kApp = EventHub::Source::app_listeners;

struct Recorder {
  std::vector<std::string> got;
  EventHub hub{[this](const std::string& label, const std::string& name, const std::string& json) {
    got.push_back(label + "|" + name + "|" + json);
  }};
};

TEST(EventHub, BroadcastGoesToEveryListenerOnceAndEmitToOnlyItsTarget) {
  Recorder r;
  r.hub.listen("main", "second-instance", kPage);
  r.hub.listen("main", "second-instance", kPage);  // twice is still once
  r.hub.listen("main", "second-instance", kApp);   // and so is once from each source
  r.hub.listen("review", "second-instance", kPage);
  ASSERT_TRUE(r.hub.broadcast("second-instance", nullptr).ok());
  EXPECT_EQ(r.got,
            (std::vector<std::string>{"main|second-instance|null", "review|second-instance|null"}));
  r.got.clear();
  ASSERT_TRUE(r.hub.emit_to("review", "second-instance", Json{{"a", 1}}).ok());
  EXPECT_EQ(r.got, std::vector<std::string>{"review|second-instance|{\"a\":1}"});
}

TEST(EventHub, AReloadedPageForgetsItsListeners) {
  Recorder r;
  r.hub.listen("overlay", "overlay-start", kPage);
  r.hub.listen("overlay", "overlay-start", kApp);
  r.hub.forget("overlay");
  ASSERT_TRUE(r.hub.broadcast("overlay-start", "translate").ok());
  EXPECT_TRUE(r.got.empty());
}

// A page that listens to an event itself and through an application-event listener keeps
// hearing it until both have stopped, in either order.
TEST(EventHub, EachSourceEndsOnlyItsOwnListening) {
  for (auto [first, second] : {std::pair{kApp, kPage}, std::pair{kPage, kApp}}) {
    Recorder r;
    r.hub.listen("main", "second-instance", kPage);
    r.hub.listen("main", "second-instance", kApp);
    r.hub.unlisten("main", "second-instance", first);
    r.hub.unlisten("main", "second-instance", first);  // a repeat does not end the other
    ASSERT_TRUE(r.hub.emit_to("main", "second-instance", 1).ok());
    EXPECT_EQ(r.got, std::vector<std::string>{"main|second-instance|1"});
    r.hub.unlisten("main", "second-instance", second);
    r.got.clear();
    ASSERT_TRUE(r.hub.broadcast("second-instance", 2).ok());
    EXPECT_TRUE(r.got.empty());
  }
}

TEST(EventHub, RefusesNamesThatAreNotEventNames) {
  Recorder r;
  for (const char* name : {"", "has space", "quote\"", "semi;colon", "<tag>"}) {
    EXPECT_FALSE(r.hub.broadcast(name, nullptr).ok()) << name;
  }
}

}  // namespace
}  // namespace kestro
