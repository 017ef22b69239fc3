#pragma once
// The hotkey registry: turns the five accelerator texts into system-wide hotkeys held by the
// global-shortcut service, and keeps the armed combinations where the dispatcher looks a press up.
//
// Lock order: registration_lock, then record_lock (only to read or replace the record, never
// across a service call), then the service's own locks, then slots_lock (only to store or empty
// the slots). record_lock and slots_lock are never held together.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/page_command.hpp"
#include "shell/shell.hpp"

namespace kestro {

// The actions in the order that indexes ShortcutSet and HotkeySlots and decides which of two
// actions with the same combination fires.
inline constexpr std::size_t kHotkeyActionCount = 5;
inline constexpr std::array<std::string_view, kHotkeyActionCount> kHotkeyActionNames{
    "translate", "popup", "refine", "voice", "undo"};
inline constexpr std::array<std::string_view, kHotkeyActionCount> kHotkeyActionDisplayNames{
    "Translate", "Popup", "Refine", "Voice", "Undo"};

using ShortcutSet = std::array<std::string, kHotkeyActionCount>;
using HotkeySlots = std::array<ArmedHotkey, kHotkeyActionCount>;

inline const ShortcutSet kStartupDefaultShortcuts{"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3",
                                                  "Ctrl+Alt+4", "Ctrl+Alt+Z"};

struct HotkeyRegistry {
  std::mutex registration_lock;  // serialises whole registration passes
  std::mutex record_lock;
  std::optional<ShortcutSet> record;  // the combos on record; suspending keeps them
  std::mutex slots_lock;
  HotkeySlots slots;  // all empty at start
};

// The process-wide registry.
HotkeyRegistry& hotkey_registry();

struct RegistrationOutcome {
  unsigned count = 0;                 // slots armed, 0 to 5
  std::vector<std::string> failures;  // "Refine=Ctrl+Alt+3 (taken by another app)"
};

// Parses one accelerator and registers it; writes the slot, logs one line and appends at most
// one failure item. service may be null (then nothing can be registered).
void register_shortcut(ArmedHotkey& slot, std::vector<std::string>& failures,
                       GlobalShortcuts* service, std::string_view display_name,
                       std::string_view accelerator);

// Releases everything, registers the five texts in action order and stores the slots at once.
// The caller holds registration_lock.
RegistrationOutcome register_all_shortcuts(HotkeyRegistry& registry, AppHandle& app,
                                           const ShortcutSet& set);

// The set the main page sent, absent refine, voice and undo texts filled with their defaults.
ShortcutSet shortcut_set_from(std::string translate, std::string popup,
                              std::optional<std::string> refine, std::optional<std::string> voice,
                              std::optional<std::string> undo);

// "Registered 4/5 shortcuts. Failed: Refine=Ctrl+Alt+3 (taken by another app)"
std::string update_native_shortcuts(HotkeyRegistry& registry, AppHandle& app, ShortcutSet set);

// true releases every hotkey (the record stays); false registers the recorded set again.
void set_shortcuts_suspended(HotkeyRegistry& registry, AppHandle& app, bool suspended);

// "update_native_shortcuts" {translateShortcut, popupShortcut, refineShortcut?, voiceShortcut?,
// undoShortcut?}: the registration's summary.
struct UpdateNativeShortcutsArgs {
  std::string translate_shortcut;
  std::string popup_shortcut;
  std::optional<std::string> refine_shortcut;
  std::optional<std::string> voice_shortcut;
  std::optional<std::string> undo_shortcut;
};
extern const PageCommand kUpdateNativeShortcutsCommand;

// "set_shortcuts_suspended" {suspended}.
struct SetShortcutsSuspendedArgs {
  bool suspended;
};
extern const PageCommand kSetShortcutsSuspendedCommand;

// The start-up defaults, unless the main page has registered its own already.
void register_startup_defaults(HotkeyRegistry& registry, AppHandle& app);

// The first action, in action order, whose armed slot holds the combination.
std::optional<std::size_t> match_hotkey_slot(HotkeyRegistry& registry,
                                             const ArmedHotkey& combination);

}  // namespace kestro
