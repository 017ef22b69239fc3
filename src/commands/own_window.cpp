#include "commands/own_window.hpp"

#include "core/json_args.hpp"

namespace kestro {

bool is_own_window(Desktop& desktop, WindowHandle window) {
  if (window == 0) return false;
  ProcessId owner = desktop.window_thread_process(window);
  if (owner == 0) return false;
  return owner == desktop.current_process_id();
}

WindowHandle capture_foreground_hwnd(Desktop& desktop) {
  return desktop.foreground_window();
}

namespace {

Result<IsOwnWindowArgs> read_is_own_window_args(const Json& args) {
  ArgReader r("is_own_window", args);
  IsOwnWindowArgs out{};
  KESTRO_READ_ARG(out.hwnd_val, r.i64("hwndVal"));
  return out;
}

void answer_is_own_window(PageCall& call, IsOwnWindowArgs& args) {
  call.reply.ok(is_own_window(call.app->desktop(), args.hwnd_val));
}

void run_capture_foreground_hwnd(PageCall& call) {
  call.reply.ok(capture_foreground_hwnd(call.app->desktop()));
}

}  // namespace

const PageCommand kIsOwnWindowCommand{"is_own_window",
                                      read_and_run<read_is_own_window_args, answer_is_own_window>};
const PageCommand kCaptureForegroundHwndCommand{"capture_foreground_hwnd",
                                                run_capture_foreground_hwnd};

}  // namespace kestro
