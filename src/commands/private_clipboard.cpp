#include "commands/private_clipboard.hpp"

#include <string>

#include "core/json_args.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr int kOpenTries = 20;
constexpr std::uint32_t kOpenRetryMs = 15;

WindowHandle clipboard_owner(AppHandle& app) {
  for (const char* label : {"main", "overlay"}) {
    if (ShellWindow* window = app.find_window(label); window != nullptr) {
      if (WindowHandle handle = window->native_handle(); handle != 0) return handle;
    }
  }
  return 0;
}

bool open_clipboard(Desktop& desktop, WindowHandle owner) {
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    if (desktop.clipboard_open(owner)) return true;
    desktop.sleep_ms(kOpenRetryMs);
  }
  return false;
}

// A marker that cannot be set is logged and never fails the write.
void set_marker(Desktop& desktop, std::string_view name) {
  std::uint32_t format = desktop.clipboard_register_format(name);
  if (format == 0) {
    log_line("Clipboard", "Could not register format '" + std::string(name) + "'");
    return;
  }
  switch (desktop.clipboard_set_marker(format)) {
    case ClipboardData::Stored:
      return;
    case ClipboardData::AllocationFailed:
      log_line("Clipboard", "Allocation failed for format '" + std::string(name) + "'");
      return;
    case ClipboardData::SetFailed:
      log_line("Clipboard",
               "Setting the clipboard data failed for format '" + std::string(name) + "'");
      return;
  }
}

// The direct write; its error text names the step that failed.
Result<void> write_privately(AppHandle& app, std::string_view text) {
  Desktop& desktop = app.desktop();
  WindowHandle owner = clipboard_owner(app);
  if (owner == 0) return make_error(std::string(kNoOwnerError));
  if (!open_clipboard(desktop, owner)) return make_error(std::string(kClipboardLockedError));
  desktop.clipboard_empty();
  switch (desktop.clipboard_set_text(text)) {
    case ClipboardData::Stored:
      break;
    case ClipboardData::AllocationFailed:
      (void)desktop.clipboard_close();
      return make_error(std::string(kAllocationError));
    case ClipboardData::SetFailed:
      (void)desktop.clipboard_close();
      return make_error(std::string(kSetDataError));
  }
  for (std::string_view name : kPrivateClipboardFormats) set_marker(desktop, name);
  // Where the content is handed over on close (X11), a refused hand-over means the text never
  // reached the clipboard: that is a failed write, not a success.
  if (!desktop.clipboard_close()) return make_error(std::string(kSetDataError));
  log_line("Clipboard", "Wrote " + std::to_string(count_code_points(text)) +
                            " chars privately (excluded from clipboard managers' history)");
  return success();
}

}  // namespace

Result<void> write_clipboard_private(AppHandle& app, std::string_view text) {
  auto written = write_privately(app, text);
  if (written) return written;
  log_line("Paste Engine",
           "Private clipboard write failed (" + written.error() + "), falling back to plain write");
  if (auto plain = app.clipboard_put_text(text); !plain) {
    return make_error("Clipboard write error: " + plain.error());
  }
  return success();
}

namespace {

Result<WriteClipboardTextArgs> read_write_clipboard_text_args(const Json& args) {
  ArgReader r("write_clipboard_text", args);
  WriteClipboardTextArgs out{};
  KESTRO_READ_ARG(out.text, r.text("text"));
  return out;
}

void answer_write_clipboard_text(PageCall& call, WriteClipboardTextArgs& args) {
  auto written = write_clipboard_private(*call.app, args.text);
  call.reply.send(written ? Result<Json>(Json(nullptr))
                          : Result<Json>(std::move(written).take_error()));
}

}  // namespace

const PageCommand kWriteClipboardTextCommand{
    "write_clipboard_text",
    read_and_run<read_write_clipboard_text_args, answer_write_clipboard_text>};

}  // namespace kestro
