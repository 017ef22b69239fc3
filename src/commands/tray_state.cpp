#include "commands/tray_state.hpp"

#include "commands/tray_images.hpp"
#include "core/json_args.hpp"

namespace kestro {

Result<Json> set_tray_state(AppHandle& app, std::string_view state) {
  // The main page shows "recording" exactly while its voice dialog is open: its page stays live
  // that long when the window is hidden, and rests again afterwards (see dispatch_hotkey_action).
  if (ShellWindow* main = app.find_window("main")) {
    main->keep_page_live_while_hidden(state == "recording");
  }
  TrayIcon* tray = app.tray_find("main");
  if (tray == nullptr) return Json(nullptr);

  std::string_view tooltip = "Kestro";
  RgbaImage image;
  if (state == "recording" || state == "busy") {
    bool recording = state == "recording";
    tooltip = recording ? "Kestro - listening" : "Kestro - working";
    auto decoded = decode_tray_image(recording ? TrayImage::Recording : TrayImage::Busy);
    if (!decoded) return std::move(decoded).take_error();
    image = std::move(decoded).value();
  } else {
    const auto& icon = app.context().default_window_icon;
    if (!icon) return make_error("no default icon");
    image = *icon;
  }

  if (auto set = tray->set_icon(image); !set) return std::move(set).take_error();
  (void)tray->set_tooltip(tooltip);
  return Json(nullptr);
}

namespace {

Result<SetTrayStateArgs> read_set_tray_state_args(const Json& args) {
  ArgReader r("set_tray_state", args);
  SetTrayStateArgs out{};
  KESTRO_READ_ARG(out.state, r.text("state"));
  return out;
}

void answer_set_tray_state(PageCall& call, SetTrayStateArgs& args) {
  call.reply.send(set_tray_state(*call.app, args.state));
}

}  // namespace

const PageCommand kSetTrayStateCommand{
    "set_tray_state", read_and_run<read_set_tray_state_args, answer_set_tray_state>};

}  // namespace kestro
