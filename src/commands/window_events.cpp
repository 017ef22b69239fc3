#include "commands/window_events.hpp"

#include "commands/main_window.hpp"
#include "core/log_line.hpp"

namespace kestro {
namespace {

void dismiss_review(ReviewState& state, AppHandle& app, ShellWindow& review) {
  // One exchange: one arming leads to at most one dismissal.
  if (!state.dismiss_armed.exchange(false)) return;
  state.generation.fetch_add(1);
  (void)review.hide();
  (void)app.broadcast_event("review-dismissed", Json(nullptr));
  log_line("Review", "Dismissed by click outside");
}

}  // namespace

void handle_window_event(AppHandle& app, ShellWindow& window, WindowEvent& event) {
  handle_window_event(review_state(), app, window, event);
}

void handle_window_event(ReviewState& review, AppHandle& app, ShellWindow& window,
                         WindowEvent& event) {
  const std::string& label = window.label();
  if (event.kind == WindowEventKind::CloseRequested) {
    if (label == "main") {
      // The program lives in the tray: the main window is never closed, only quitting ends it.
      if (ShellWindow* main = app.find_window("main")) (void)hide_window_to_tray(*main);
      event.veto_close();
    } else if (label == "overlay" || label == "review") {
      // Closing would destroy the window for the rest of the run, and every later show would
      // find it missing: hide it instead.
      (void)window.hide();
      event.veto_close();
    }
    return;
  }
  if (event.kind == WindowEventKind::Unfocused && label == "review") {
    dismiss_review(review, app, window);
  }
}

}  // namespace kestro
