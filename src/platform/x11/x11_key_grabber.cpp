#include "platform/x11/x11_key_grabber.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/x11/x11_served_connection.hpp"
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

std::string_view xkb_key_name_for_key_code(std::uint8_t code) {
  static const std::map<std::uint8_t, std::string_view> named{
      {0, "TLDE"},  {1, "BKSL"},  {2, "AD11"},  {3, "AD12"},  {4, "AB08"},
      {15, "AE12"}, {45, "AE11"}, {46, "AB09"}, {47, "AC11"}, {48, "AC10"},
      {49, "AB10"}, {52, "BKSP"}, {57, "RTRN"}, {62, "SPCE"}, {63, "TAB"},
      {72, "DELE"}, {73, "END"},  {75, "HOME"}, {76, "INS"},  {77, "PGDN"},
      {78, "PGUP"}, {79, "DOWN"}, {80, "LEFT"}, {81, "RGHT"}, {82, "UP"},
  };
  // Digit0 … Digit9: the number row runs 1 … 9, 0.
  static constexpr std::array<std::string_view, 10> digits{"AE10", "AE01", "AE02", "AE03", "AE04",
                                                           "AE05", "AE06", "AE07", "AE08", "AE09"};
  // KeyA … KeyZ.
  static constexpr std::array<std::string_view, 26> letters{
      "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08",
      "AC07", "AC08", "AC09", "AB07", "AB06", "AD09", "AD10", "AD01", "AD04",
      "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
  static constexpr std::array<std::string_view, 10> keypad{"KP0", "KP1", "KP2", "KP3", "KP4",
                                                           "KP5", "KP6", "KP7", "KP8", "KP9"};
  static constexpr std::array<std::string_view, 12> function_keys{"FK01", "FK02", "FK03", "FK04",
                                                                  "FK05", "FK06", "FK07", "FK08",
                                                                  "FK09", "FK10", "FK11", "FK12"};
  if (code >= 5 && code <= 14) return digits[code - 5];
  if (code >= 19 && code <= 44) return letters[code - 19];
  if (code >= 84 && code <= 93) return keypad[code - 84];
  if (code >= 160 && code <= 171) return function_keys[code - 160];
  auto it = named.find(code);
  return it == named.end() ? std::string_view{} : it->second;
}

namespace {

// An XKB key name: up to four characters, not terminated when it uses all four.
std::string_view key_name(const char (&name)[XkbKeyNameLength]) {
  return {name, strnlen(name, XkbKeyNameLength)};
}

// The X key code of a key position by its XKB name (or an alias of it); 0 when the server
// names no such key.
KeyCode keycode_for_key_name(Display* display, std::string_view wanted) {
  if (wanted.empty()) return 0;
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (keyboard == nullptr) return 0;
  KeyCode found = 0;
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard) == Success &&
      keyboard->names != nullptr && keyboard->names->keys != nullptr) {
    std::string_view real = wanted;
    for (int i = 0; i < keyboard->names->num_key_aliases; ++i) {
      const XkbKeyAliasRec& alias = keyboard->names->key_aliases[i];
      if (key_name(alias.alias) == wanted) real = key_name(alias.real);
    }
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && found == 0; ++code) {
      if (key_name(keyboard->names->keys[code].name) == real) found = static_cast<KeyCode>(code);
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return found;
}

// The X key code of the physical key behind a key code of the accelerator table: by its position
// name, else (a server without XKB names) by the keysym it carries on a US layout.
KeyCode keycode_for_key_code(Display* display, std::uint8_t code) {
  if (KeyCode by_position = keycode_for_key_name(display, xkb_key_name_for_key_code(code));
      by_position != 0)
    return by_position;
  KeySym keysym = keysym_for_key_code(code);
  return keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
}

struct Grab {
  ArmedHotkey combination;
  KeyCode keycode = 0;
  unsigned int modifiers = 0;  // X modifier mask without the lock keys
};

class X11KeyGrabber : public KeyGrabber {
 public:
  ~X11KeyGrabber() override {
    if (connection_ != nullptr) connection_->stop();
  }

  Result<void> start(Sink sink) override {
    connection_ = x11::ServedConnection::open();
    if (connection_ == nullptr) return make_error("cannot open the X display for hotkeys");
    display_ = connection_->display();
    root_ = DefaultRootWindow(display_);
    sink_ = std::move(sink);
    // A held key repeats as presses only, without a release between them.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XSelectInput(display_, root_, KeyPressMask | KeyReleaseMask);
    watch_raw_releases();
    read_modifier_masks();
    XFlush(display_);
    // Grabs are made from other threads on this connection too: each takes its errors in a trap
    // of its own.
    connection_->start(
        [this] {
          drain_events();
          return -1;
        },
        x11::ServedConnection::Errors::TrappedByOwner);
    return success();
  }

  Result<void> grab(const ArmedHotkey& combination) override {
    std::lock_guard guard(lock_);
    Grab grab{combination, 0, x_modifiers(combination.modifiers)};
    grab.keycode = keycode_for_key_code(display_, combination.key_code);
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

  // The core release of a hotkey's key goes to the window in front once the grab has ended, so
  // the release is read from the raw events, which reach the root window whatever holds the
  // focus or a grab (XInput 2.1 or later).
  void watch_raw_releases() {
    int event_base = 0;
    int error_base = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display_, "XInputExtension", &xinput_opcode_, &event_base, &error_base) ||
        XIQueryVersion(display_, &major, &minor) != Success || (major == 2 && minor < 1))
      return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    x11::ErrorTrap trap(display_);
    XISelectEvents(display_, root_, &mask, 1);
    sees_releases_ = !trap.failed();
  }

  void wake() { connection_->wake(); }

  void drain_events() {
    std::vector<std::pair<ArmedHotkey, ShortcutState>> happened;
    {
      std::lock_guard guard(lock_);
      connection_->read_pending([&](XEvent& event) { handle(event, happened); });
    }
    for (const auto& [combination, state] : happened) sink_(combination, state);
  }

  void handle(XEvent& event, std::vector<std::pair<ArmedHotkey, ShortcutState>>& happened) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      regrab_all();
      return;
    }
    if (event.type == GenericEvent && event.xcookie.extension == xinput_opcode_ &&
        event.xcookie.evtype == XI_RawKeyRelease && XGetEventData(display_, &event.xcookie)) {
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      note_release(static_cast<KeyCode>(raw->detail), happened);
      XFreeEventData(display_, &event.xcookie);
      return;
    }
    if (event.type == KeyPress) {
      if (sees_releases_ && held_.count(static_cast<KeyCode>(event.xkey.keycode)) != 0) {
        // A repeat of a held hotkey, whatever modifiers are left: it is nobody's typing.
        XUngrabKeyboard(display_, event.xkey.time);
        XFlush(display_);
        return;
      }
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
        // A key held down repeats as further presses; only the first one is the user's press.
        if (sees_releases_ && held_.count(grab.keycode) != 0) return;
        held_[grab.keycode] = grab.combination;
        if (sees_releases_) catch_repeats(grab.keycode);
        happened.emplace_back(grab.combination, ShortcutState::Pressed);
        return;
      }
      return;
    }
    if (event.type == KeyRelease) note_release(static_cast<KeyCode>(event.xkey.keycode), happened);
  }

  // The modifiers are often up before the key: a release is matched by key code alone.
  void note_release(KeyCode keycode, std::vector<std::pair<ArmedHotkey, ShortcutState>>& happened) {
    auto it = held_.find(keycode);
    if (it == held_.end()) return;
    happened.emplace_back(it->second, ShortcutState::Released);
    held_.erase(it);
    stop_catching_repeats(keycode);
  }

  // Kestro lets go of the modifiers while the user may still hold the hotkey's key: its repeats
  // would then reach the application as plain typing over the selection. Until the key is
  // released every press of it comes to us, with any modifiers.
  void catch_repeats(KeyCode keycode) {
    x11::ErrorTrap trap(display_);
    XGrabKey(display_, keycode, AnyModifier, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    if (trap.failed()) stop_catching_repeats(keycode);
  }

  // Dropping the grab with any modifiers drops the hotkeys' own grabs of the key too.
  void stop_catching_repeats(KeyCode keycode) {
    XUngrabKey(display_, keycode, AnyModifier, root_);
    for (const Grab& grab : grabs_) {
      if (grab.keycode == keycode) (void)grab_variants(grab);
    }
    XFlush(display_);
  }

  // After a keyboard mapping change the same keys may have other key codes.
  void regrab_all() {
    for (const auto& [keycode, combination] : held_)
      XUngrabKey(display_, keycode, AnyModifier, root_);
    for (const Grab& grab : grabs_) ungrab_variants(grab);
    read_modifier_masks();
    for (Grab& grab : grabs_) {
      grab.keycode = keycode_for_key_code(display_, grab.combination.key_code);
      grab.modifiers = x_modifiers(grab.combination.modifiers);
      if (grab.keycode != 0) (void)grab_variants(grab);
    }
    held_.clear();
  }

  std::unique_ptr<x11::ServedConnection> connection_;
  Display* display_ = nullptr;
  Window root_ = None;
  Sink sink_;
  std::mutex lock_;  // our connection and the tables below
  std::vector<Grab> grabs_;
  std::map<KeyCode, ArmedHotkey> held_;
  int xinput_opcode_ = -1;
  bool sees_releases_ = false;  // raw releases arrive, so a repeat can be told from a press
  unsigned int alt_mask_ = Mod1Mask;
  unsigned int super_mask_ = Mod4Mask;
  unsigned int numlock_mask_ = Mod2Mask;
};

}  // namespace

std::unique_ptr<KeyGrabber> make_x11_key_grabber() {
  return std::make_unique<X11KeyGrabber>();
}

}  // namespace kestro
