#pragma once
// The tray icon: an image, a tooltip, a fixed menu and the handlers of its events.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "shell/rgba_image.hpp"

namespace kestro {

class AppHandle;

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct TrayMenu {
  std::vector<TrayMenuItem> items;
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

using TrayMenuHandler = std::function<void(AppHandle& app, std::string_view item_id)>;
using TrayEventHandler = std::function<void(AppHandle& app, const TrayEvent& event)>;

struct TrayIconSetup {
  std::string id;
  std::optional<RgbaImage> image;  // none: the icon starts without an image
  std::string tooltip;
  TrayMenu menu;
  TrayMenuHandler on_menu;
  TrayEventHandler on_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Result<void> set_icon(const RgbaImage& image) = 0;
  virtual Result<void> set_tooltip(std::string_view text) = 0;
};

}  // namespace kestro
