#include "commands/review_popup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/floating_placement.hpp"
#include "commands/keyboard_input.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"

namespace kestro {
namespace {

constexpr double kPopupWidth = 420;
constexpr double kMinContentHeight = 150;
constexpr double kMaxContentHeight = 420;
constexpr double kAnchorMarginLogical = 16;

double clamp_content_height(double height) {
  if (std::isnan(height)) return kMinContentHeight;
  return std::clamp(height, kMinContentHeight, kMaxContentHeight);
}

// The anchor of the current review: kept from its first presentation, else the pointer now.
std::optional<ScreenPoint> review_anchor(ReviewState& state, Desktop& desktop) {
  std::lock_guard guard(state.anchor_lock);
  if (!state.anchor) state.anchor = desktop.cursor_pos();
  return state.anchor;
}

void place_review(ReviewState& state, AppHandle& app, ShellWindow& window, std::int32_t width,
                  std::int32_t height) {
  auto anchor = review_anchor(state, app.desktop());
  if (!anchor) return;
  auto work = app.desktop().monitor_work_area(*anchor, MonitorFallback::Nearest);
  if (!work) return;
  auto scale = window.scale_factor();
  std::int32_t margin = scale ? scaled_pixels(kAnchorMarginLogical, scale.value())
                              : static_cast<std::int32_t>(kAnchorMarginLogical);
  ScreenPoint at = review_position(*anchor, *work, width, height, margin);
  (void)window.move_to(at.x, at.y);
}

}  // namespace

ReviewState& review_state() {
  static ReviewState state;
  return state;
}

Result<Json> show_review_window(ReviewState& state, AppHandle& app,
                                const ShowReviewWindowArgs& args) {
  state.generation.fetch_add(1);
  state.dismiss_armed.store(false);
  {
    std::lock_guard guard(state.anchor_lock);
    state.anchor.reset();
  }
  Json payload = {{"source", args.source},
                  {"result", args.result},
                  {"mode", args.mode},
                  {"targetHwnd", args.target_hwnd},
                  {"elapsedMs", args.elapsed_ms},
                  {"streaming", args.streaming}};
  if (auto sent = app.broadcast_event("review-show", payload); !sent) {
    return std::move(sent).take_error();
  }
  log_line("Review", "Payload sent (mode: " + args.mode + ", target window " +
                         std::to_string(args.target_hwnd) + ")");
  return Json(nullptr);
}

void present_review_window(ReviewState& state, AppHandle& app, double content_height) {
  ShellWindow* window = app.find_window("review");
  if (window == nullptr) return;
  (void)window->set_shadow(false);
  const double height = clamp_content_height(content_height);
  (void)window->resize_to(kPopupWidth, height);
  auto scale = window->scale_factor();
  const double factor = scale ? scale.value() : 1.0;
  const std::int32_t width_px = scaled_pixels(kPopupWidth, factor);
  const std::int32_t height_px = scaled_pixels(height, factor);
  place_review(state, app, *window, width_px, height_px);
  (void)window->set_keep_on_top(true);
  (void)window->show();
  (void)window->focus();

  const std::uint64_t generation = state.generation.load();
  app.run_after(kReviewArmDelayMs, [&state, generation] {
    if (state.generation.load() == generation) state.dismiss_armed.store(true);
  });
  log_line("Review",
           "Presented at " + std::to_string(width_px) + "x" + std::to_string(height_px) + " px");
}

void close_review_window(ReviewState& state, AppHandle& app, std::optional<WindowHandle> restore) {
  // Before the window is touched: the focus loss that hiding causes must not count as a click
  // outside, and a pending arming of this review must find it over.
  state.generation.fetch_add(1);
  state.dismiss_armed.store(false);
  if (ShellWindow* window = app.find_window("review")) (void)window->hide();
  if (restore && *restore != 0) force_focus_window(app.desktop(), *restore);
}

namespace {

Result<ShowReviewWindowArgs> read_show_review_window_args(const Json& args) {
  ArgReader r("show_review_window", args);
  ShowReviewWindowArgs out{};
  KESTRO_READ_ARG(out.source, r.text("source"));
  KESTRO_READ_ARG(out.result, r.text("result"));
  KESTRO_READ_ARG(out.mode, r.text("mode"));
  KESTRO_READ_ARG(out.target_hwnd, r.i64("targetHwnd"));
  KESTRO_READ_ARG(out.elapsed_ms, r.u64("elapsedMs"));
  KESTRO_READ_ARG(out.streaming, r.flag("streaming"));
  return out;
}

void answer_show_review_window(PageCall& call, ShowReviewWindowArgs& args) {
  call.reply.send(show_review_window(review_state(), *call.app, args));
}

Result<PresentReviewWindowArgs> read_present_review_window_args(const Json& args) {
  ArgReader r("present_review_window", args);
  PresentReviewWindowArgs out{};
  KESTRO_READ_ARG(out.content_height, r.number("contentHeight"));
  return out;
}

void answer_present_review_window(PageCall& call, PresentReviewWindowArgs& args) {
  present_review_window(review_state(), *call.app, args.content_height);
  call.reply.ok(nullptr);
}

Result<CloseReviewWindowArgs> read_close_review_window_args(const Json& args) {
  ArgReader r("close_review_window", args);
  CloseReviewWindowArgs out{};
  KESTRO_READ_ARG(out.restore_hwnd, r.optional_i64("restoreHwnd"));
  return out;
}

void answer_close_review_window(PageCall& call, CloseReviewWindowArgs& args) {
  close_review_window(review_state(), *call.app, args.restore_hwnd);
  call.reply.ok(nullptr);
}

}  // namespace

const PageCommand kShowReviewWindowCommand{
    "show_review_window", read_and_run<read_show_review_window_args, answer_show_review_window>};
const PageCommand kPresentReviewWindowCommand{
    "present_review_window",
    read_and_run<read_present_review_window_args, answer_present_review_window>};
const PageCommand kCloseReviewWindowCommand{
    "close_review_window", read_and_run<read_close_review_window_args, answer_close_review_window>};

}  // namespace kestro
