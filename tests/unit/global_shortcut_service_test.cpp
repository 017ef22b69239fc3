#include "shell/services/global_shortcut_service.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/accelerator.hpp"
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
        std::move(owned), parse_accelerator);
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

// The pages' own operations, as the permission list admits them: register and unregister by
// combination text, and unregister everything (the program's hotkeys too, as the shell defines).
TEST_F(GlobalShortcutServiceTest, PageOperationsRegisterAndReleaseCombinationsByText) {
  auto page = [&](const std::string& op, Json args) {
    CapturedAnswer answer;
    PageCall call = make_call(app, op, std::move(args), answer);
    service->call(call, UrlScope{});
    EXPECT_EQ(answer.count, 1) << op;
    return answer;
  };
  const ArmedHotkey ctrl_alt_5 = *parse_accelerator("Ctrl+Alt+5");
  const ArmedHotkey ctrl_alt_6 = *parse_accelerator("Ctrl+Alt+6");

  EXPECT_TRUE(page("global_shortcut.register", {{"shortcuts", {"Ctrl+Alt+5", "Ctrl+Alt+6"}}}).ok());
  EXPECT_TRUE(service->is_claimed(ctrl_alt_5));
  EXPECT_TRUE(service->is_claimed(ctrl_alt_6));
  grabber->key(ctrl_alt_5, ShortcutState::Pressed);
  EXPECT_EQ(seen.size(), 1u);  // the app-wide handler sees page-registered combinations too

  EXPECT_TRUE(page("global_shortcut.unregister", {{"shortcuts", {"Ctrl+Alt+5"}}}).ok());
  EXPECT_FALSE(service->is_claimed(ctrl_alt_5));
  EXPECT_EQ(grabber->grabbed.count(ctrl_alt_5.id), 0u);
  EXPECT_TRUE(service->is_claimed(ctrl_alt_6));

  EXPECT_TRUE(page("global_shortcut.unregister_all", Json::object()).ok());
  EXPECT_TRUE(grabber->grabbed.empty());

  grabber->refused.insert(ctrl_alt_5.id);
  const struct {
    Json args;
    const char* error;
  } refused[] = {
      {{{"shortcuts", {"Ctrl+Alt+"}}}, "not a shortcut: Ctrl+Alt+"},
      {{{"shortcuts", {1}}}, "every shortcut must be a text"},
      {Json::object(), "`shortcuts` must be a list"},
      {{{"shortcuts", {"Ctrl+Alt+5"}}}, "cannot register the shortcut: held by another client"},
  };
  for (const auto& c : refused) {
    auto answer = page("global_shortcut.register", c.args);
    ASSERT_FALSE(answer.ok()) << c.args.dump();
    EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(grabber->grabbed.empty());
}

}  // namespace
}  // namespace kestro
