#pragma once
// The status pill ("overlay"): shown at the bottom centre of the screen the user works on
// without taking the focus, told what to display through the overlay events, and hidden after a
// delay that depends on the outcome unless a newer show came first.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/page_command.hpp"
#include "shell/shell.hpp"

namespace kestro {

struct OverlayState {
  // Raised by every show; a delayed hide acts only while it still holds the value it captured.
  std::atomic<std::uint64_t> generation{0};
};

// The process-wide overlay state.
OverlayState& overlay_state();

struct OverlayOutcome {
  const char* event;  // "overlay-done", "overlay-error", "overlay-notice" or "overlay-stop"
  std::uint32_t hide_delay_ms;
};

// The event and hide delay of a status, compared exactly: "ok", "error", "notice", else a stop.
OverlayOutcome overlay_outcome(const std::optional<std::string>& status);

void show_overlay_window(OverlayState& state, AppHandle& app, std::optional<std::string> mode);
void update_overlay_phase(AppHandle& app, const std::string& phase);
void hide_overlay_window(OverlayState& state, AppHandle& app,
                         const std::optional<std::string>& status,
                         std::optional<std::string> label);

// "show_overlay_window" {mode?}.
struct ShowOverlayWindowArgs {
  std::optional<std::string> mode;
};
extern const PageCommand kShowOverlayWindowCommand;
// "update_overlay_phase" {phase}.
struct UpdateOverlayPhaseArgs {
  std::string phase;
};
extern const PageCommand kUpdateOverlayPhaseCommand;
// "hide_overlay_window" {status?, label?}.
struct HideOverlayWindowArgs {
  std::optional<std::string> status;
  std::optional<std::string> label;
};
extern const PageCommand kHideOverlayWindowCommand;

}  // namespace kestro
