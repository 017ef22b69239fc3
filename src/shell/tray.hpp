#pragma once
// The tray icon: an image, a tooltip, a fixed menu and the handlers of its events.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace kestro {

class AppHandle;

enum class TrayMenuItemKind { Normal, Check, Separator, Submenu };

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
  TrayMenuItemKind kind = TrayMenuItemKind::Normal;
  bool checked = false;                     // for Check
  std::shared_ptr<const RgbaImage> icon{};  // none: no icon
  std::vector<TrayMenuItem> children{};     // for Submenu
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
  std::string title{};              // empty: the program's name
  bool menu_on_left_click = false;  // a left click opens the menu rather than activating
  bool visible = true;
  // A page's icon is a tray item of its own beside the program's, on a bus connection of its own.
  bool separate_item = false;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Result<void> set_icon(const RgbaImage& image) = 0;
  virtual Result<void> set_tooltip(std::string_view text) = 0;
  virtual Result<void> set_menu(TrayMenu menu) = 0;
  virtual Result<void> set_title(std::string_view title) = 0;
  virtual Result<void> set_visible(bool visible) = 0;
  virtual Result<void> set_menu_on_left_click(bool menu_on_left_click) = 0;
};

}  // namespace kestro
