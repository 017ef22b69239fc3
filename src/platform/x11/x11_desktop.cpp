#include "platform/x11/x11_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "platform/x11/x_error_trap.hpp"

namespace kestro {
namespace {

class X11Desktop : public Desktop {
 public:
  explicit X11Desktop(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
  }
  ~X11Desktop() override { XCloseDisplay(display_); }

  WindowHandle foreground_window() override {
    std::lock_guard guard(lock_);
    x11::ErrorTrap trap(display_);
    auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
    if (trap.failed() || !active) return 0;
    return static_cast<WindowHandle>(*active);
  }

  ProcessId window_thread_process(WindowHandle window) override {
    if (window <= 0) return 0;
    std::lock_guard guard(lock_);
    x11::ErrorTrap trap(display_);
    auto xid = static_cast<Window>(window);
    auto pid = read_cardinal(xid, net_wm_pid_, XA_CARDINAL);
    if (trap.failed()) return 0;  // the window does not exist (any more)
    if (pid) return static_cast<ProcessId>(*pid);
    return client_pid_from_server(xid);
  }

  ProcessId current_process_id() override { return static_cast<ProcessId>(getpid()); }

 private:
  // One 32-bit item of a window property, or nothing when the property is absent.
  std::optional<unsigned long> read_cardinal(Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, window, property, 0, 1, False, type, &actual_type,
                                    &actual_format, &items, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && data != nullptr && actual_format == 32 && items == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  // For windows that do not name their process: ask the X server which client made them.
  ProcessId client_pid_from_server(Window window) {
    int event_base = 0;
    int error_base = 0;
    if (!XResQueryExtension(display_, &event_base, &error_base)) return 0;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display_, 1, &spec, &count, &values) != Success) return 0;
    ProcessId pid = 0;
    for (long i = 0; i < count; ++i) {
      pid_t found = XResGetClientPid(&values[i]);
      if (found > 0) {
        pid = static_cast<ProcessId>(found);
        break;
      }
    }
    XResClientIdsDestroy(count, values);
    return pid;
  }

  std::mutex lock_;  // one request sequence at a time on our connection
  Display* display_;
  Window root_;
  Atom net_active_window_;
  Atom net_wm_pid_;
};

}  // namespace

void prepare_x11_threads() { XInitThreads(); }

Result<std::unique_ptr<Desktop>> make_x11_desktop() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return make_error("cannot open the X display");
  return std::unique_ptr<Desktop>(std::make_unique<X11Desktop>(display));
}

}  // namespace kestro
