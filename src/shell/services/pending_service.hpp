#pragma once
// A registered service whose operations are not built yet: it takes its place in the start-up
// order and keeps its hook, and answers every page operation with a clear error.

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
