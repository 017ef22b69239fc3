#include "platform/x11/x11_tk_registry.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <charconv>
#include <string>

#include "platform/x11/x11_properties.hpp"
#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

// Far more than the entries of every Tk program a desktop runs at once.
constexpr long kRegistryLongs = 16384;

std::string read_registry(Display* display, Atom registry) {
  ErrorTrap trap(display);
  std::string text =
      read_bytes(display, DefaultRootWindow(display), registry, XA_STRING, kRegistryLongs);
  return trap.failed() ? "" : text;
}

}  // namespace

std::vector<Window> tk_communication_windows(std::string_view registry) {
  std::vector<Window> windows;
  while (!registry.empty()) {
    const std::size_t end = registry.find('\0');
    std::string_view entry = registry.substr(0, end);
    registry.remove_prefix(end == std::string_view::npos ? registry.size() : end + 1);
    const std::size_t space = entry.find(' ');
    if (space == 0 || space == std::string_view::npos) continue;
    unsigned long id = 0;
    auto [stop, error] = std::from_chars(entry.data(), entry.data() + space, id, 16);
    if (error == std::errc() && stop == entry.data() + space && id != 0) windows.push_back(id);
  }
  return windows;
}

bool made_by_tk_application(Display* display, Atom registry, Window window) {
  if (window == None) return false;
  const std::string entries = read_registry(display, registry);
  if (entries.empty()) return false;  // no Tk program runs on this display
  const unsigned long client_part =
      ~static_cast<unsigned long>(xcb_get_setup(XGetXCBConnection(display))->resource_id_mask);
  for (Window communication : tk_communication_windows(entries)) {
    if ((communication & client_part) == (window & client_part)) return true;
  }
  return false;
}

}  // namespace kestro::x11
