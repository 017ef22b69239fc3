#pragma once
// The program's own commands, by name. Matching is exact, case-sensitive and allocation-free.

#include <optional>
#include <string_view>

namespace kestro {

enum class CommandId {
  IsOwnWindow,
  CaptureForegroundHwnd,
  SetTrayState,
  HideMainWindow,
  WriteClipboardText,
  CaptureSelectedTextFromApp,
  WriteAndPasteToApp,
  DetectTerminalTarget,
  UndoLastReplace,
  ProtectSecret,
  UnprotectSecret,
  UpdateNativeShortcuts,
  SetShortcutsSuspended,
  ShowOverlayWindow,
  UpdateOverlayPhase,
  HideOverlayWindow,
  ShowReviewWindow,
  PresentReviewWindow,
  CloseReviewWindow,
};

inline constexpr int kCommandCount = 19;

std::string_view command_name(CommandId id);

// Selects the candidates by the name's length, then compares at most three names in full.
std::optional<CommandId> match_command(std::string_view name);

}  // namespace kestro
