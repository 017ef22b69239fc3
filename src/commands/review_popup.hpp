#pragma once
// The review popup ("review"): filled by the review page from "review-show", sized and placed
// beside the pointer when the page presents it, dismissed by a click outside once armed a
// quarter of a second after each presentation, and closed with the focus given back.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/command_args.hpp"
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

// Sends "review-show"; the window shows when the page presents it. Fails only when the event
// cannot be sent.
Result<Json> show_review_window(ReviewState& state, AppHandle& app,
                                const ShowReviewWindowArgs& args);
void present_review_window(ReviewState& state, AppHandle& app, double content_height);
void close_review_window(ReviewState& state, AppHandle& app, std::optional<WindowHandle> restore);

}  // namespace kestro
