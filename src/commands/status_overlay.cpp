#include "commands/status_overlay.hpp"

#include <utility>

#include "commands/floating_placement.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"

namespace kestro {
namespace {

constexpr double kBottomMarginLogical = 12;

// Bottom centre of the work area of the monitor under the pointer (the primary one when the
// pointer is on none). Skipped as a whole when the size, pointer or monitor cannot be read.
void place_overlay(AppHandle& app, ShellWindow& window) {
  auto size = window.outer_size();
  if (!size) return;
  auto cursor = app.desktop().cursor_pos();
  if (!cursor) return;
  auto work = app.desktop().monitor_work_area(*cursor, MonitorFallback::Primary);
  if (!work) return;
  auto scale = window.scale_factor();
  std::int32_t margin = scale ? scaled_pixels(kBottomMarginLogical, scale.value())
                              : static_cast<std::int32_t>(kBottomMarginLogical);
  ScreenPoint at = overlay_position(*work, size.value().width, size.value().height, margin);
  (void)window.move_to(at.x, at.y);
}

}  // namespace

OverlayState& overlay_state() {
  static OverlayState state;
  return state;
}

OverlayOutcome overlay_outcome(const std::optional<std::string>& status) {
  if (status == "ok") return {"overlay-done", 300};
  if (status == "error") return {"overlay-error", 1100};
  if (status == "notice") return {"overlay-notice", 1500};
  return {"overlay-stop", 170};
}

void show_overlay_window(OverlayState& state, AppHandle& app, std::optional<std::string> mode) {
  state.generation.fetch_add(1);  // first of all: a pending hide must not hide this show
  ShellWindow* window = app.find_window("overlay");
  if (window == nullptr) return;
  (void)window->set_shadow(false);
  (void)window->set_click_through(true);
  place_overlay(app, *window);
  (void)window->set_keep_on_top(true);
  (void)window->show();  // without the focus: the user keeps typing where they were
  const std::string shown_mode = std::move(mode).value_or("translate");
  (void)app.broadcast_event("overlay-start", Json(shown_mode));
  log_line("Backend", "Status overlay shown (mode: " + shown_mode + ")");
}

void update_overlay_phase(AppHandle& app, const std::string& phase) {
  (void)app.broadcast_event("overlay-phase", Json(phase));
}

void hide_overlay_window(OverlayState& state, AppHandle& app,
                         const std::optional<std::string>& status,
                         std::optional<std::string> label) {
  const OverlayOutcome outcome = overlay_outcome(status);
  const std::uint64_t generation = state.generation.load();
  (void)app.broadcast_event(outcome.event, Json(std::move(label).value_or("")));
  // The comparison runs on the UI thread, where shows run too, so a show cannot slip in between
  // the comparison and the hide.
  app.run_after(outcome.hide_delay_ms, [&state, &app, generation] {
    if (state.generation.load() != generation) return;  // a newer show owns the window
    if (ShellWindow* window = app.find_window("overlay")) (void)window->hide();
  });
  log_line("Backend", std::string("Status overlay closing (") + outcome.event + ")");
}

namespace {

Result<ShowOverlayWindowArgs> read_show_overlay_window_args(const Json& args) {
  ArgReader r("show_overlay_window", args);
  ShowOverlayWindowArgs out{};
  KESTRO_READ_ARG(out.mode, r.optional_text("mode"));
  return out;
}

void answer_show_overlay_window(PageCall& call, ShowOverlayWindowArgs& args) {
  show_overlay_window(overlay_state(), *call.app, std::move(args.mode));
  call.reply.ok(nullptr);
}

Result<UpdateOverlayPhaseArgs> read_update_overlay_phase_args(const Json& args) {
  ArgReader r("update_overlay_phase", args);
  UpdateOverlayPhaseArgs out{};
  KESTRO_READ_ARG(out.phase, r.text("phase"));
  return out;
}

void answer_update_overlay_phase(PageCall& call, UpdateOverlayPhaseArgs& args) {
  update_overlay_phase(*call.app, args.phase);
  call.reply.ok(nullptr);
}

Result<HideOverlayWindowArgs> read_hide_overlay_window_args(const Json& args) {
  ArgReader r("hide_overlay_window", args);
  HideOverlayWindowArgs out{};
  KESTRO_READ_ARG(out.status, r.optional_text("status"));
  KESTRO_READ_ARG(out.label, r.optional_text("label"));
  return out;
}

void answer_hide_overlay_window(PageCall& call, HideOverlayWindowArgs& args) {
  hide_overlay_window(overlay_state(), *call.app, args.status, std::move(args.label));
  call.reply.ok(nullptr);
}

}  // namespace

const PageCommand kShowOverlayWindowCommand{
    "show_overlay_window", read_and_run<read_show_overlay_window_args, answer_show_overlay_window>};
const PageCommand kUpdateOverlayPhaseCommand{
    "update_overlay_phase",
    read_and_run<read_update_overlay_phase_args, answer_update_overlay_phase>};
const PageCommand kHideOverlayWindowCommand{
    "hide_overlay_window", read_and_run<read_hide_overlay_window_args, answer_hide_overlay_window>};

}  // namespace kestro
