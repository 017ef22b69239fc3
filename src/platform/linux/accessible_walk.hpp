#pragma once
// The search for the focused widget through an accessibility tree, one question per object, for
// toolkits whose tree cannot be asked for it in one question (the AT-SPI Collection interface).
// The questions are passed in, so the search can be followed without a bus.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestro {

// What the search needs to know of an object's states.
struct WalkedStates {
  bool focused = false;
  // Only a showing object can hold the focus, and its hidden descendants cannot either.
  bool showing = false;
  // A list or table that makes its rows on demand: asking for its children would have it make
  // every one of them, and none of them holds the keyboard focus without the list showing it.
  bool manages_descendants = false;
};

template <class Node>
struct AccessibleTreeQuestions {
  std::function<Result<std::vector<Node>>(const Node&)> children;
  std::function<Result<WalkedStates>(const Node&)> states;
};

// The first focused object below root, depth first in the order the tree gives, looking at no
// more than `budget` objects; an error when none was found, or when asking the root failed.
// An object that cannot be asked is passed over: it may have gone away meanwhile.
template <class Node>
Result<Node> find_focused_descendant(const Node& root, const AccessibleTreeQuestions<Node>& ask,
                                     std::size_t budget) {
  auto top = ask.children(root);
  if (!top) return make_error(top.error());
  std::vector<Node> pending(top.value().rbegin(), top.value().rend());
  std::size_t looked = 0;
  while (!pending.empty()) {
    if (looked++ >= budget) {
      return make_error("no focused object among the first " + std::to_string(budget));
    }
    Node node = std::move(pending.back());
    pending.pop_back();
    auto states = ask.states(node);
    if (!states) continue;
    if (states.value().focused) return node;
    if (!states.value().showing || states.value().manages_descendants) continue;
    auto below = ask.children(node);
    if (!below) continue;
    pending.insert(pending.end(), below.value().rbegin(), below.value().rend());
  }
  return make_error("nothing has the keyboard focus");
}

}  // namespace kestro
