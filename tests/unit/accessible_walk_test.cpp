#include "platform/linux/accessible_walk.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestro {
namespace {

// A tree of named objects; each name's states are read from the letters after its colon:
// f focused, s showing, m manages its descendants.
struct Tree {
  std::map<std::string, std::vector<std::string>> children;
  std::vector<std::string> asked;

  AccessibleTreeQuestions<std::string> questions() {
    AccessibleTreeQuestions<std::string> ask;
    ask.children = [this](const std::string& node) -> Result<std::vector<std::string>> {
      asked.push_back(node);
      if (node.find('!') != std::string::npos) return make_error("gone");
      auto found = children.find(node);
      return found == children.end() ? std::vector<std::string>{} : found->second;
    };
    ask.states = [](const std::string& node) -> Result<WalkedStates> {
      if (node.find('!') != std::string::npos) return make_error("gone");
      std::string letters = node.substr(node.find(':') + 1);
      return WalkedStates{letters.find('f') != std::string::npos,
                          letters.find('s') != std::string::npos,
                          letters.find('m') != std::string::npos};
    };
    return ask;
  }
};

TEST(AccessibleWalkTest, FindsTheFocusedObjectWhereItCanBe) {
  Tree tree;
  tree.children = {
      {"app", {"dialog:", "window:s", "other:s"}},
      {"dialog:", {"hidden-entry:f"}},                 // not showing: never entered
      {"window:s", {"gone!:s", "list:sm", "pane:s"}},  // one that went away is passed over
      {"list:sm", {"row:sf"}},                         // rows made on demand: never asked for
      {"pane:s", {"label:s", "text:sf"}},
      {"other:s", {"later:sf"}},
  };
  auto found = find_focused_descendant<std::string>("app", tree.questions(), 50);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value(), "text:sf");
  EXPECT_EQ(tree.asked, (std::vector<std::string>{"app", "window:s", "pane:s", "label:s"}));
}

TEST(AccessibleWalkTest, NothingFocusedABudgetSpentOrARootThatCannotBeAskedIsAnError) {
  Tree tree;
  tree.children = {{"app", {"a:s", "b:s", "c:s"}}, {"c:s", {"d:sf"}}};
  EXPECT_EQ(find_focused_descendant<std::string>("app", tree.questions(), 50).value(), "d:sf");
  EXPECT_EQ(find_focused_descendant<std::string>("app", tree.questions(), 3).error(),
            "no focused object among the first 3");
  tree.children["c:s"] = {"d:s"};
  EXPECT_EQ(find_focused_descendant<std::string>("app", tree.questions(), 50).error(),
            "nothing has the keyboard focus");
  EXPECT_EQ(find_focused_descendant<std::string>("app!", tree.questions(), 50).error(), "gone");
}

}  // namespace
}  // namespace kestro
