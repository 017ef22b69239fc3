#pragma once
// Undoes the last replacement: selects the inserted text again, checks by copying it back that
// it is still exactly what was pasted, and only then pastes the replaced text over it. Wherever
// that cannot be done safely the document is left alone and the replaced text goes on the
// clipboard instead.

#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/page_command.hpp"
#include "commands/reselect_text.hpp"  // selection_matches
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

inline constexpr std::size_t kUndoTextLimit = 2000;
inline constexpr std::uint64_t kDefaultUndoExpirySeconds = 600;

// {"status", "reason", "mode"}, or the error text of a failed clipboard write or restoring paste.
Result<Json> undo_last_replace(AppHandle& app, std::optional<std::uint64_t> expiry_minutes);

// "undo_last_replace" {expiryMinutes?}. It runs on the task runtime and answers from there: it
// waits on the target application, and the UI thread must not.
struct UndoLastReplaceArgs {
  std::optional<std::uint64_t> expiry_minutes;
};
extern const PageCommand kUndoLastReplaceCommand;

}  // namespace kestro
