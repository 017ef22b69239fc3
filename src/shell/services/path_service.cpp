// The pages' path service: well-known directories by name, and path texts worked on as text.
// Only resolving looks outside the call (the environment, user-dirs.dirs, the working folder).

#include <unistd.h>

#include <climits>

#include "core/json_args.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/known_directories.hpp"
#include "shell/services/path_text.hpp"

namespace kestro {
namespace {

std::string working_dir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

class PathService : public ShellService {
 public:
  explicit PathService(DirectoryEnvironmentSource environment)
      : environment_(std::move(environment)) {}
  std::string_view name() const override { return "path"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    ArgReader args(op, call.args);
    if (op == "path.resolve_directory") return resolve_directory(call, args);
    if (op == "path.join" || op == "path.resolve") {
      auto parts = args.text_list("paths");
      if (!parts) return call.reply.fail(parts.error());
      if (op == "path.join") return call.reply.ok(join_paths(parts.value()));
      return call.reply.ok(resolve_paths(working_dir(), parts.value()));
    }
    auto path = args.text("path");
    if (!path) return call.reply.fail(path.error());
    if (op == "path.normalize") return call.reply.ok(normalize_path(path.value()));
    if (op == "path.dirname") return call.reply.ok(path_dirname(path.value()));
    if (op == "path.extname") return call.reply.ok(path_extension(path.value()));
    if (op == "path.is_absolute") return call.reply.ok(path_is_absolute(path.value()));
    if (op == "path.basename") {
      auto suffix = args.optional_text("ext");
      if (!suffix) return call.reply.fail(suffix.error());
      return call.reply.ok(path_basename(path.value(), suffix.value().value_or("")));
    }
    call.reply.fail("command " + op + " not found");
  }

 private:
  void resolve_directory(PageCall& call, const ArgReader& args) {
    auto directory = args.text("directory");
    if (!directory) return call.reply.fail(directory.error());
    auto below = args.optional_text("path");
    if (!below) return call.reply.fail(below.error());
    auto found = known_directory(directory.value(),
                                 environment_(call.app->context().config.identity.identifier));
    if (!found) return call.reply.fail(found.error());
    if (!below.value()) return call.reply.ok(found.value());
    call.reply.ok(join_paths({found.value(), *below.value()}));
  }

  DirectoryEnvironmentSource environment_;
};

}  // namespace

std::unique_ptr<ShellService> make_path_service(DirectoryEnvironmentSource environment) {
  return std::make_unique<PathService>(std::move(environment));
}

}  // namespace kestro
