#include "app/command_router.hpp"

#include "commands/hotkey_registry.hpp"
#include "commands/main_window.hpp"
#include "commands/own_window.hpp"
#include "commands/paste_engine.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/review_popup.hpp"
#include "commands/secret_store.hpp"
#include "commands/selection_capture.hpp"
#include "commands/status_overlay.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/tray_state.hpp"
#include "commands/undo_replace.hpp"

namespace kestro {
namespace {

const PageCommand* const kPageCommands[] = {
    &kIsOwnWindowCommand,           &kCaptureForegroundHwndCommand,
    &kSetTrayStateCommand,          &kHideMainWindowCommand,
    &kWriteClipboardTextCommand,    &kCaptureSelectedTextFromAppCommand,
    &kWriteAndPasteToAppCommand,    &kDetectTerminalTargetCommand,
    &kUndoLastReplaceCommand,       &kProtectSecretCommand,
    &kUnprotectSecretCommand,       &kUpdateNativeShortcutsCommand,
    &kSetShortcutsSuspendedCommand, &kShowOverlayWindowCommand,
    &kUpdateOverlayPhaseCommand,    &kHideOverlayWindowCommand,
    &kShowReviewWindowCommand,      &kPresentReviewWindowCommand,
    &kCloseReviewWindowCommand,
};

}  // namespace

std::span<const PageCommand* const> page_commands() {
  return kPageCommands;
}

const PageCommand* find_page_command(std::string_view name) {
  for (const PageCommand* command : kPageCommands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

bool command_router(PageCall& call) {
  const PageCommand* command = find_page_command(call.name);
  if (command == nullptr) return false;
  command->run(call);
  return true;
}

}  // namespace kestro
