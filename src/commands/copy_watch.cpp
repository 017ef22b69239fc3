#include "commands/copy_watch.hpp"

#include "core/control_characters.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

// A word processor ends the text it offers with a NUL, which is no part of the selection.
Result<std::string> without_trailing_nuls(Result<std::string> text) {
  if (text) text.value().resize(cut_trailing_nuls(text.value()).size());
  return text;
}

}  // namespace

Result<std::string> primary_selection_of(Desktop& desktop, WindowHandle window) {
  ProcessId owner = desktop.primary_selection_owner();
  if (owner == 0 || owner != desktop.window_thread_process(window)) {
    return make_error("the window holds no selection");
  }
  return without_trailing_nuls(desktop.primary_selection_text());
}

CopyWatch::CopyWatch(Desktop& desktop, WindowHandle window, const WindowIdentity& identity,
                     std::uint64_t clipboard_after_clear)
    : desktop_(desktop),
      window_(window),
      process_(window != 0 ? desktop.window_thread_process(window) : 0),
      identity_(identity),
      keys_(editor_keys_of(identity)),
      clipboard_after_clear_(clipboard_after_clear),
      primary_before_keys_(desktop.primary_selection_sequence_number()) {}

// The clipboard counts only once it has changed hands since the capture cleared it: otherwise a
// clipboard that could not be cleared would hand back an old text as if the user had selected
// it. Once the window has handled the keys, the rest can be told at once:
// - it copied blank text: nothing is selected (KDE's editor copies the empty line at the caret);
// - it took the primary selection anew and copied nothing: its copy key ended a selection without
//   copying it (gvim leaving Visual mode), which the primary selection holds;
// - it took neither: nothing is selected where it holds no primary selection, or where its copy
//   key would have ended a selection. A program that copies out of step with the keys it has
//   read is waited for as long as the polls last.
// Whether it has handled the keys is asked at the first look, 50 ms after them: a Qt program
// answers the question as it reads its events and handles the keys it read right after, so it
// is the answer to a later question that comes after the copy.
Look CopyWatch::look() {
  if (auto copied = look_at_clipboard()) return std::move(*copied);
  if (!asked_ && process_ != 0) {
    asked_ = true;
    handled_ = desktop_.keys_handled(window_);
    // A busy program may have copied while it was waited for.
    if (auto copied = look_at_clipboard()) return std::move(*copied);
  }
  bool primary_taken_anew = process_ != 0 &&
                            desktop_.primary_selection_sequence_number() != primary_before_keys_ &&
                            desktop_.primary_selection_owner() == process_;
  if (primary_taken_anew) {
    auto text = primary_selection_of(desktop_, window_);
    if (text && !is_blank(text.value())) return {Found::FromPrimary, std::move(text).value()};
    if (handled_) return {Found::NothingSelected, "took a blank primary selection"};
  }
  if (!handled_ || !copies_in_step()) return {};
  if (keys_.copy_key_ends_selection) {
    return {Found::NothingSelected, "handled the copy keys and ended no selection"};
  }
  if (desktop_.primary_selection_owner() != process_) {
    return {Found::NothingSelected,
            "handled the copy keys without copying and holds no primary selection"};
  }
  return {};
}

std::optional<Look> CopyWatch::look_at_clipboard() {
  if (desktop_.clipboard_sequence_number() == clipboard_after_clear_) return std::nullopt;
  auto text = without_trailing_nuls(desktop_.clipboard_get_text());
  if (text && !is_blank(text.value())) return judge_copy(std::move(text).value());
  if (text && process_ != 0 && desktop_.clipboard_owner_process() == process_) {
    return Look{Found::NothingSelected, "copied blank text"};
  }
  return std::nullopt;
}

// KDE's editor copies the line at the caret with its line break when nothing is selected. A
// selection there is the primary selection too: a line copy it does not mirror is no selection.
Look CopyWatch::judge_copy(std::string text) {
  if (keys_.copies_line_without_selection && text.ends_with('\n') &&
      text.find('\n') == text.size() - 1) {
    auto primary = primary_selection_of(desktop_, window_);
    if (!primary || primary.value() != text) {
      return {Found::NothingSelected, "copied the line at the caret, which is not selected"};
    }
  }
  return {Found::Copied, std::move(text)};
}

// Whether the program copies as it reads the copy keys, so that a copy would have shown by the
// time it has handled them. Not so where the copy is made elsewhere, some time later: in a
// browser's page process (a selection a page's script made is not even the primary selection
// there), on Java's event thread, in Wine's clipboard process.
bool CopyWatch::copies_in_step() {
  if (!in_step_) {
    in_step_ = identity_.process != "java" && !identity_.process.starts_with("wine") &&
               !desktop_.process_runs_helpers(process_);
  }
  return *in_step_;
}

}  // namespace kestro
