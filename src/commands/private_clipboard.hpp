#pragma once
// The one way the back end puts text on the clipboard: plain text plus the markers that keep it
// out of clipboard history, cloud sync and clipboard managers (on X11 the password-manager hint
// that clipboard managers honour). Only when that fails does the shell's plain clipboard write
// take over.

#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

inline constexpr std::string_view kNoOwnerError =
    "No owner window available for a private clipboard write.";
inline constexpr std::string_view kClipboardLockedError =
    "The clipboard is locked by another process.";
inline constexpr std::string_view kAllocationError =
    "Failed to allocate clipboard memory for the text.";
inline constexpr std::string_view kSetDataError =
    "Setting the clipboard data failed for the clipboard text.";

// The marker formats, in the order they are set.
inline constexpr std::string_view kPrivateClipboardFormats[] = {
    "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard",
    "ExcludeClipboardContentFromMonitorProcessing"};

// Succeeds, or answers "Clipboard write error: {}" when the fallback failed too.
Result<void> write_clipboard_private(AppHandle& app, std::string_view text);

// "write_clipboard_text" {text}: null, or the write's error.
struct WriteClipboardTextArgs {
  std::string text;
};
extern const PageCommand kWriteClipboardTextCommand;

}  // namespace kestro
