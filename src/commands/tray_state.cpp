#include "commands/tray_state.hpp"

#include "commands/tray_images.hpp"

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

}  // namespace kestro
