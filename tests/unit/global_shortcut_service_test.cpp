#include "shell/services/global_shortcut_service.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

// A key grab whose presses the test makes; combinations in `refused` are held elsewhere.
class FakeGrabber : public KeyGrabber {
 public:
  Result<void> start(Sink sink) override {
    sink_ = std::move(sink);
    return success();
  }
  Result<void> grab(const ArmedHotkey& combination) override {
    if (refused.count(combination.id) != 0) return make_error("held by another client");
    grabbed.insert(combination.id);
    return success();
  }
  void ungrab(const ArmedHotkey& combination) override { grabbed.erase(combination.id); }
  void key(const ArmedHotkey& combination, ShortcutState state) { sink_(combination, state); }

  std::set<std::uint32_t> grabbed;
  std::set<std::uint32_t> refused;

 private:
  Sink sink_;
};

class GlobalShortcutServiceTest : public ::testing::Test {
 protected:
  GlobalShortcutServiceTest() {
    auto owned = std::make_unique<FakeGrabber>();
    grabber = owned.get();
    service = std::make_unique<GlobalShortcutService>(
        [this](AppHandle& /*app*/, const ShortcutEvent& event) { seen.push_back(event); },
        std::move(owned));
    EXPECT_TRUE(service->initialise(app).ok());
  }

  static ArmedHotkey combo(std::uint8_t key) {
    return ArmedHotkey{kModControl, combination_id(kModControl, key), key};
  }

  FakeApp app;
  FakeGrabber* grabber = nullptr;
  std::unique_ptr<GlobalShortcutService> service;
  std::vector<ShortcutEvent> seen;
};

TEST_F(GlobalShortcutServiceTest, ClaimsGrabAndReleaseAllUngrabsEverything) {
  ASSERT_TRUE(service->claim(combo(6)).ok());
  ASSERT_TRUE(service->claim(combo(7)).ok());
  EXPECT_TRUE(service->is_claimed(combo(6)));
  EXPECT_EQ(grabber->grabbed.size(), 2u);
  ASSERT_TRUE(service->release_all().ok());
  EXPECT_FALSE(service->is_claimed(combo(6)));
  EXPECT_TRUE(grabber->grabbed.empty());
}

TEST_F(GlobalShortcutServiceTest, ARefusedGrabIsTheClaimsErrorAndIsNotRecorded) {
  grabber->refused.insert(combo(8).id);
  auto claimed = service->claim(combo(8));
  ASSERT_FALSE(claimed.ok());
  EXPECT_EQ(claimed.error(), "held by another client");
  EXPECT_FALSE(service->is_claimed(combo(8)));
}

TEST_F(GlobalShortcutServiceTest, PressesAndReleasesOfClaimedCombinationsReachTheHandler) {
  ASSERT_TRUE(service->claim(combo(6)).ok());
  grabber->key(combo(6), ShortcutState::Pressed);
  grabber->key(combo(6), ShortcutState::Released);
  grabber->key(combo(9), ShortcutState::Pressed);  // never claimed
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].combination, combo(6));
  EXPECT_EQ(seen[0].state, ShortcutState::Pressed);
  EXPECT_EQ(seen[1].state, ShortcutState::Released);

  // A press the grabber saw just before the release reaches nobody.
  ASSERT_TRUE(service->release_all().ok());
  grabber->key(combo(6), ShortcutState::Pressed);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace kestro
