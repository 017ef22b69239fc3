#include "commands/undo_stash.hpp"

#include <utility>

namespace kestro {

void UndoStash::put(StashedReplace record) {
  std::lock_guard guard(lock_);
  record_ = std::move(record);
}

std::optional<StashedReplace> UndoStash::take() {
  std::lock_guard guard(lock_);
  return std::exchange(record_, std::nullopt);
}

UndoStash& undo_stash() {
  static UndoStash stash;
  return stash;
}

}  // namespace kestro
