#include "platform/x11/x11_key_grabber.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/x11/x_error_trap.hpp"

namespace kestro {

unsigned long keysym_for_key_code(std::uint8_t code) {
  static const std::map<std::uint8_t, KeySym> named{
      {0, XK_grave},       {1, XK_backslash},  {2, XK_bracketleft}, {3, XK_bracketright},
      {4, XK_comma},       {15, XK_equal},     {45, XK_minus},      {46, XK_period},
      {47, XK_apostrophe}, {48, XK_semicolon}, {49, XK_slash},      {52, XK_BackSpace},
      {57, XK_Return},     {62, XK_space},     {63, XK_Tab},        {72, XK_Delete},
      {73, XK_End},        {75, XK_Home},      {76, XK_Insert},     {77, XK_Next},
      {78, XK_Prior},      {79, XK_Down},      {80, XK_Left},       {81, XK_Right},
      {82, XK_Up},
  };
  if (code >= 5 && code <= 14) return XK_0 + (code - 5);
  if (code >= 19 && code <= 44) return XK_a + (code - 19);
  if (code >= 84 && code <= 93) return XK_KP_0 + (code - 84);
  if (code >= 160 && code <= 171) return XK_F1 + (code - 160);
  auto it = named.find(code);
  return it == named.end() ? NoSymbol : it->second;
}

namespace {

struct Grab {
  ArmedHotkey combination;
  KeyCode keycode = 0;
  unsigned int modifiers = 0;  // X modifier mask without the lock keys
};

class X11KeyGrabber : public KeyGrabber {
 public:
  ~X11KeyGrabber() override {
    if (display_ == nullptr) return;
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    XCloseDisplay(display_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
  }

  Result<void> start(Sink sink) override {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return make_error("cannot open the X display for hotkeys");
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return make_error("cannot create a pipe");
    root_ = DefaultRootWindow(display_);
    sink_ = std::move(sink);
    // A held key repeats as presses only, without a release between them.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XSelectInput(display_, root_, KeyPressMask | KeyReleaseMask);
    read_modifier_masks();
    XFlush(display_);
    thread_ = std::thread([this] { event_loop(); });
    return success();
  }

  Result<void> grab(const ArmedHotkey& combination) override {
    std::lock_guard guard(lock_);
    Grab grab{combination, 0, x_modifiers(combination.modifiers)};
    KeySym keysym = keysym_for_key_code(combination.key_code);
    if (keysym != NoSymbol) grab.keycode = XKeysymToKeycode(display_, keysym);
    if (grab.keycode == 0) return make_error("the key is not on this keyboard");
    Result<void> outcome = grab_variants(grab);
    wake();  // the sync above may have queued events the thread has not seen
    if (outcome) grabs_.push_back(grab);
    return outcome;
  }

  void ungrab(const ArmedHotkey& combination) override {
    std::lock_guard guard(lock_);
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
      if (it->combination.id != combination.id) continue;
      ungrab_variants(*it);
      grabs_.erase(it);
      break;
    }
    XFlush(display_);
    wake();
  }

 private:
  // The combination must fire whatever the state of Caps Lock and Num Lock, so each is grabbed
  // with none, either and both of them.
  std::array<unsigned int, 4> lock_variants() const {
    return {0u, static_cast<unsigned int>(LockMask), numlock_mask_,
            static_cast<unsigned int>(LockMask) | numlock_mask_};
  }

  Result<void> grab_variants(const Grab& grab) {
    x11::ErrorTrap trap(display_);
    for (unsigned int variant : lock_variants()) {
      XGrabKey(display_, grab.keycode, grab.modifiers | variant, root_, False, GrabModeAsync,
               GrabModeAsync);
    }
    if (!trap.failed()) return success();
    int code = trap.error_code();
    ungrab_variants(grab);
    if (code == BadAccess)
      return make_error("the X server refused the grab: another client holds it");
    return make_error("the X server refused the grab (error " + std::to_string(code) + ")");
  }

  void ungrab_variants(const Grab& grab) {
    for (unsigned int variant : lock_variants()) {
      XUngrabKey(display_, grab.keycode, grab.modifiers | variant, root_);
    }
  }

  unsigned int x_modifiers(std::uint32_t bits) const {
    unsigned int mask = 0;
    if (bits & kModControl) mask |= ControlMask;
    if (bits & kModShift) mask |= ShiftMask;
    if (bits & kModAlt) mask |= alt_mask_;
    if (bits & kModSuper) mask |= super_mask_;
    return mask;
  }

  // Which of Mod1 … Mod5 carry Alt, Super and Num Lock on this server.
  void read_modifier_masks() {
    alt_mask_ = Mod1Mask;
    super_mask_ = Mod4Mask;
    numlock_mask_ = Mod2Mask;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (map == nullptr) return;
    const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
    const KeyCode super = XKeysymToKeycode(display_, XK_Super_L);
    const KeyCode numlock = XKeysymToKeycode(display_, XK_Num_Lock);
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
        if (code == 0) continue;
        const unsigned int mask = 1u << modifier;
        if (code == alt) alt_mask_ = mask;
        if (code == super) super_mask_ = mask;
        if (code == numlock) numlock_mask_ = mask;
      }
    }
    XFreeModifiermap(map);
  }

  void wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(wake_pipe_[1], &byte, 1);
  }

  void event_loop() {
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display_), POLLIN, 0},
                              pollfd{wake_pipe_[0], POLLIN, 0}};
    while (!stopping_) {
      drain_events();
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        while (read(wake_pipe_[0], buffer, sizeof buffer) > 0) {
        }
      }
    }
  }

  void drain_events() {
    std::vector<std::pair<ArmedHotkey, ShortcutState>> happened;
    {
      std::lock_guard guard(lock_);
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event, happened);
      }
    }
    for (const auto& [combination, state] : happened) sink_(combination, state);
  }

  void handle(XEvent& event, std::vector<std::pair<ArmedHotkey, ShortcutState>>& happened) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      regrab_all();
      return;
    }
    if (event.type == KeyPress) {
      const unsigned int ignored = LockMask | numlock_mask_;
      const unsigned int state =
          event.xkey.state & ~ignored &
          (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
      for (const Grab& grab : grabs_) {
        if (grab.keycode != event.xkey.keycode || grab.modifiers != state) continue;
        // While a grabbed key is held the server sends every key to us, the ones we synthesise
        // next included: end the grab so that they reach the application in front.
        XUngrabKeyboard(display_, event.xkey.time);
        XFlush(display_);
        held_[grab.keycode] = grab.combination;
        happened.emplace_back(grab.combination, ShortcutState::Pressed);
        return;
      }
      return;
    }
    if (event.type == KeyRelease) {
      // The modifiers are often up before the key: match by key code alone.
      auto it = held_.find(static_cast<KeyCode>(event.xkey.keycode));
      if (it == held_.end()) return;
      happened.emplace_back(it->second, ShortcutState::Released);
      held_.erase(it);
    }
  }

  // After a keyboard mapping change the same keys may have other key codes.
  void regrab_all() {
    for (const Grab& grab : grabs_) ungrab_variants(grab);
    read_modifier_masks();
    for (Grab& grab : grabs_) {
      KeySym keysym = keysym_for_key_code(grab.combination.key_code);
      grab.keycode = XKeysymToKeycode(display_, keysym);
      grab.modifiers = x_modifiers(grab.combination.modifiers);
      if (grab.keycode != 0) (void)grab_variants(grab);
    }
    held_.clear();
  }

  Display* display_ = nullptr;
  Window root_ = None;
  int wake_pipe_[2] = {-1, -1};
  Sink sink_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // our connection and the tables below
  std::vector<Grab> grabs_;
  std::map<KeyCode, ArmedHotkey> held_;
  unsigned int alt_mask_ = Mod1Mask;
  unsigned int super_mask_ = Mod4Mask;
  unsigned int numlock_mask_ = Mod2Mask;
};

}  // namespace

std::unique_ptr<KeyGrabber> make_x11_key_grabber() {
  return std::make_unique<X11KeyGrabber>();
}

}  // namespace kestro
