#include "platform/x11/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/x11/x11_properties.hpp"
#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE
constexpr auto kActivationWait = std::chrono::milliseconds(150);
constexpr auto kActivationPoll = std::chrono::milliseconds(2);

// Titles longer than this are cut.
constexpr long kTitleLongs = 4096;

// Legacy titles are Latin-1 (STRING).
std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace

Windows::Windows(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
  net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
  net_wm_state_ = XInternAtom(display_, "_NET_WM_STATE", False);
  net_wm_state_hidden_ = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
  net_wm_state_modal_ = XInternAtom(display_, "_NET_WM_STATE_MODAL", False);
  net_supported_ = XInternAtom(display_, "_NET_SUPPORTED", False);
  wm_state_ = XInternAtom(display_, "WM_STATE", False);
  utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
}

std::optional<unsigned long> Windows::read_cardinal(Window window, Atom property, Atom type) {
  auto values = read_longs(display_, window, property, type, 1);
  if (values.size() != 1) return std::nullopt;
  return values.front();
}

bool Windows::has_property(Window window, Atom property) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType,
                                  &actual_type, &actual_format, &items, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && actual_type != None;
}

Window Windows::active_window() {
  {
    ErrorTrap trap(display_);
    auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
    if (!trap.failed() && active && *active != None) return static_cast<Window>(*active);
  }
  return focused_client();
}

bool Windows::exists(Window window) {
  if (window == None) return false;
  ErrorTrap trap(display_);
  XWindowAttributes attributes;
  Status status = XGetWindowAttributes(display_, window, &attributes);
  return !trap.failed() && status != 0;
}

bool Windows::iconic(Window window) {
  ErrorTrap trap(display_);
  auto state = read_longs(display_, window, wm_state_, wm_state_, 2);
  if (!state.empty() && static_cast<long>(state.front()) == kIconicState) return !trap.failed();
  for (unsigned long atom : read_longs(display_, window, net_wm_state_, XA_ATOM, 64)) {
    if (atom == net_wm_state_hidden_) return !trap.failed();
  }
  return false;
}

ProcessId Windows::process(Window window) {
  ErrorTrap trap(display_);
  auto pid = read_cardinal(window, net_wm_pid_, XA_CARDINAL);
  if (trap.failed()) return 0;  // the window does not exist (any more)
  if (pid) return static_cast<ProcessId>(*pid);
  return client_process(window);
}

ProcessId Windows::client_process(Window window) {
  int event_base = 0;
  int error_base = 0;
  if (XResQueryExtension(display_, &event_base, &error_base)) {
    ErrorTrap trap(display_);
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display_, 1, &spec, &count, &values) == Success) {
      ProcessId pid = 0;
      for (long i = 0; i < count && pid == 0; ++i) {
        pid_t found = XResGetClientPid(&values[i]);
        if (found > 0) pid = static_cast<ProcessId>(found);
      }
      XResClientIdsDestroy(count, values);
      if (pid != 0 && !trap.failed()) return pid;
    }
  }
  Window client = client_of(window);
  if (client == None) return 0;
  ErrorTrap trap(display_);
  auto pid = read_cardinal(client, net_wm_pid_, XA_CARDINAL);
  return trap.failed() || !pid ? 0 : static_cast<ProcessId>(*pid);
}

std::string Windows::class_name(Window window) {
  ErrorTrap trap(display_);
  XClassHint hint{nullptr, nullptr};
  std::string name;
  if (XGetClassHint(display_, window, &hint) != 0) {
    if (hint.res_class != nullptr && hint.res_class[0] != '\0') {
      name = hint.res_class;
    } else if (hint.res_name != nullptr) {
      name = hint.res_name;
    }
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return trap.failed() ? "" : name;
}

std::string Windows::title(Window window) {
  ErrorTrap trap(display_);
  std::string title = read_bytes(display_, window, net_wm_name_, utf8_string_, kTitleLongs);
  if (title.empty())
    title = latin1_to_utf8(read_bytes(display_, window, XA_WM_NAME, XA_STRING, kTitleLongs));
  return trap.failed() ? "" : title;
}

// Walks up from any window to the client window that the window manager manages (the one with
// WM_STATE); None when there is none on the way to the root.
Window Windows::client_of(Window window) {
  ErrorTrap trap(display_);
  Window current = window;
  while (current != None && current != root_) {
    if (has_property(current, wm_state_)) return trap.failed() ? None : current;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, current, &root, &parent, &children, &count) == 0) return None;
    if (children != nullptr) XFree(children);
    current = parent;
  }
  return None;
}

Window Windows::focused_client() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None || focus == PointerRoot) return None;
  return client_of(focus);
}

// None, unlike PointerRoot (keys go to the window under the pointer), means keys go nowhere.
bool Windows::focus_is_none() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus == None;
}

// X tells no one who holds an active keyboard grab; asking for one ourselves does: the server
// refuses it while another client's grab (a menu's, a screen locker's) is in force. Ours is
// let go at once. It is taken on the focus window itself, so that the focus does not move and
// the program in front sees no focus change (a grab elsewhere would tell it the focus left).
bool Windows::keyboard_grabbed_by_another_client() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  Window grab_window = (focus == None || focus == PointerRoot) ? root_ : focus;
  ErrorTrap trap(display_);
  int answer =
      XGrabKeyboard(display_, grab_window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (trap.failed()) return false;  // the focus window went away meanwhile
  if (answer == GrabSuccess) {
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    return false;
  }
  return answer == AlreadyGrabbed || answer == GrabFrozen;
}

Window Windows::client_under_pointer() {
  ErrorTrap trap(display_);
  Window current = root_;
  constexpr int kDeepest = 64;  // window trees are shallow; this only bounds a broken one
  for (int depth = 0; depth < kDeepest; ++depth) {
    Window root = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display_, current, &root, &child, &root_x, &root_y, &x, &y, &buttons)) {
      return None;  // the pointer is on another screen
    }
    if (child == None) break;
    current = child;
  }
  if (trap.failed() || current == root_) return None;
  return client_of(current);
}

void Windows::map(Window window) {
  ErrorTrap trap(display_);
  XMapWindow(display_, window);
}

void Windows::raise(Window window) {
  ErrorTrap trap(display_);
  XRaiseWindow(display_, window);
}

bool Windows::manager_supports(Atom hint) {
  ErrorTrap trap(display_);
  for (unsigned long atom : read_longs(display_, root_, net_supported_, XA_ATOM, 4096)) {
    if (atom == hint) return true;
  }
  return false;
}

// Whether dialog is a modal dialog of owner (transient for it, directly or through other
// dialogs): the one kind that keeps the owner from the front and from its keys. A window manager
// slow to switch from an ordinary dialog to its owner is still passed over by force.
bool Windows::is_modal_dialog_of(Window dialog, Window owner) {
  ErrorTrap trap(display_);
  bool modal = false;
  for (unsigned long atom : read_longs(display_, dialog, net_wm_state_, XA_ATOM, 64)) {
    if (atom == net_wm_state_modal_) modal = true;
  }
  if (!modal || trap.failed()) return false;
  constexpr int kDeepest = 8;  // dialogs over dialogs are few; this only bounds a loop
  Window current = dialog;
  for (int depth = 0; depth < kDeepest; ++depth) {
    Window parent = None;
    if (XGetTransientForHint(display_, current, &parent) == 0 || trap.failed()) return false;
    if (parent == owner) return true;
    if (parent == None || parent == current || parent == root_) return false;
    current = parent;
  }
  return false;
}

bool Windows::activate(Window window) {
  {
    // Usually the target is in front already (the user pressed the hotkey in it).
    ErrorTrap trap(display_);
    auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
    if (!trap.failed() && active && *active == window) return true;
  }
  if (manager_supports(net_active_window_)) {
    ErrorTrap trap(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = net_active_window_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey at once
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    // The window manager acts asynchronously: look until it has, briefly.
    auto deadline = std::chrono::steady_clock::now() + kActivationWait;
    while (std::chrono::steady_clock::now() < deadline) {
      auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
      if (active && *active == window) return true;
      std::this_thread::sleep_for(kActivationPoll);
    }
    // A modal dialog of the window (a Save As the user opened during the run) keeps the front:
    // the program sends every key to that dialog, whichever of its windows has the X focus, so
    // taking the focus by force would only let the keys land in the dialog's field.
    auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
    if (active && *active != None && is_modal_dialog_of(static_cast<Window>(*active), window)) {
      return false;
    }
  }
  ErrorTrap trap(display_);
  XRaiseWindow(display_, window);
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  return !trap.failed();
}

}  // namespace kestro::x11
