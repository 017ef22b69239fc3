#pragma once
// The review popup ("review"): filled by the review page from "review-show", sized and placed
// beside the pointer when the page presents it, dismissed by a click outside once armed a
// quarter of a second after each presentation, and closed with the focus given back.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <string>

#include "commands/page_command.hpp"
#include "shell/shell.hpp"

namespace kestro {

struct ReviewState {
  // Raised by a show, a close and a dismissal: a pending arming of an earlier review is void.
  std::atomic<std::uint64_t> generation{0};
  // While set, the popup's loss of focus dismisses it.
  std::atomic<bool> dismiss_armed{false};
  // Where the current review is anchored: the pointer at its first presentation.
  std::mutex anchor_lock;
  std::optional<ScreenPoint> anchor;
};

// The process-wide review state.
ReviewState& review_state();

inline constexpr std::uint32_t kReviewArmDelayMs = 250;

// "show_review_window" {source, result, mode, targetHwnd, elapsedMs, streaming}.
struct ShowReviewWindowArgs {
  std::string source;
  std::string result;
  std::string mode;
  std::int64_t target_hwnd;
  std::uint64_t elapsed_ms;
  bool streaming;
};

// Sends "review-show"; the window shows when the page presents it. Fails only when the event
// cannot be sent.
Result<Json> show_review_window(ReviewState& state, AppHandle& app,
                                const ShowReviewWindowArgs& args);
void present_review_window(ReviewState& state, AppHandle& app, double content_height);
void close_review_window(ReviewState& state, AppHandle& app, std::optional<WindowHandle> restore);

// The page commands.
extern const PageCommand kShowReviewWindowCommand;
// "present_review_window" {contentHeight}.
struct PresentReviewWindowArgs {
  double content_height;
};
extern const PageCommand kPresentReviewWindowCommand;
// "close_review_window" {restoreHwnd?}.
struct CloseReviewWindowArgs {
  std::optional<std::int64_t> restore_hwnd;
};
extern const PageCommand kCloseReviewWindowCommand;

}  // namespace kestro
