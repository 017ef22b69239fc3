#pragma once
// A core service of the shell that this program does not offer yet (the pages' own menus and tray
// icons): it answers every page operation with a clear error.

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace kestro {

class PendingService : public ShellService {
 public:
  explicit PendingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }
  void call(PageCall& call, const UrlScope& scope) override;

 private:
  std::string name_;
};

// "operation http.fetch is not available yet"
std::string not_available_text(std::string_view operation);

}  // namespace kestro
