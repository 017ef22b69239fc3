#pragma once
// The global-shortcut service: keeps the table of combinations the program registered, has the
// platform's key grabber hold them system-wide, and hands every press and release of a registered
// combination to the one app-wide handler on the UI thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace kestro {

// Reads a combination's text ("Ctrl+Alt+1"); none when it names no key.
using AcceleratorParser = std::function<std::optional<ArmedHotkey>(std::string_view text)>;

class GlobalShortcutService : public ShellService, public GlobalShortcuts {
 public:
  GlobalShortcutService(ShortcutHandler handler, std::unique_ptr<KeyGrabber> grabber,
                        AcceleratorParser parser);

  std::string_view name() const override { return "global_shortcut"; }
  Result<void> initialise(AppHandle& app) override;
  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  Result<void> release_all() override;
  bool is_claimed(const ArmedHotkey& combination) override;
  Result<void> claim(const ArmedHotkey& combination) override;

  // The pages' operations, answered through call() ("global_shortcut.register" and so on).
  void register_named(PageCall& call);
  void unregister_named(PageCall& call);
  void unregister_all(PageCall& call);

 private:
  void on_key(const ArmedHotkey& combination, ShortcutState state);
  // The combinations named by the call's "shortcuts" (a list of texts) or "shortcut" (one).
  Result<std::vector<ArmedHotkey>> named_combinations(const PageCall& call) const;
  void release(const ArmedHotkey& combination);

  ShortcutHandler handler_;
  std::unique_ptr<KeyGrabber> grabber_;
  AcceleratorParser parser_;
  AppHandle* app_ = nullptr;
  std::mutex lock_;  // the table; held while the handler runs, as the registry expects
  std::map<std::uint32_t, ArmedHotkey> claimed_;
};

}  // namespace kestro
