// The pages' path service: well-known directories by name, and path texts worked on as text.
// Only resolving looks outside the call (the environment, user-dirs.dirs, the working folder).

#include <unistd.h>

#include <climits>

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/offered/known_directories.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/offered/path_text.hpp"

namespace kestro {
namespace {

std::string working_dir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

// Resolving a known directory asks for the environment (the program's identifier given).
void resolve_directory(PageCall& call, const ArgReader& args,
                       const DirectoryEnvironmentSource& environment) {
  auto directory = args.text("directory");
  if (!directory) return call.reply.fail(directory.error());
  auto below = args.optional_text("path");
  if (!below) return call.reply.fail(below.error());
  auto found = known_directory(directory.value(),
                               environment(call.app->context().config.identity.identifier));
  if (!found) return call.reply.fail(found.error());
  if (!below.value()) return call.reply.ok(found.value());
  call.reply.ok(join_paths({found.value(), *below.value()}));
}

// The operations that take no single "path".
using PathsOperation = ServiceOperation<void (*)(PageCall& call, const ArgReader& args,
                                                 const DirectoryEnvironmentSource& environment)>;
constexpr PathsOperation kPathsOperations[] = {
    {"path.resolve_directory", resolve_directory},
    {"path.resolve",
     [](PageCall& call, const ArgReader& args, const DirectoryEnvironmentSource&) {
       auto parts = args.text_list("paths");
       if (!parts) return call.reply.fail(parts.error());
       call.reply.ok(resolve_paths(working_dir(), parts.value()));
     }},
    {"path.join",
     [](PageCall& call, const ArgReader& args, const DirectoryEnvironmentSource&) {
       auto parts = args.text_list("paths");
       if (!parts) return call.reply.fail(parts.error());
       call.reply.ok(join_paths(parts.value()));
     }},
};

// The operations on one path text, "path", read as text only.
using PathOperation =
    ServiceOperation<void (*)(PageCall& call, const ArgReader& args, const std::string& path)>;
constexpr PathOperation kPathOperations[] = {
    {"path.normalize", [](PageCall& call, const ArgReader&,
                          const std::string& path) { call.reply.ok(normalize_path(path)); }},
    {"path.dirname", [](PageCall& call, const ArgReader&,
                        const std::string& path) { call.reply.ok(path_dirname(path)); }},
    {"path.extname", [](PageCall& call, const ArgReader&,
                        const std::string& path) { call.reply.ok(path_extension(path)); }},
    {"path.basename",
     [](PageCall& call, const ArgReader& args, const std::string& path) {
       auto suffix = args.optional_text("ext");
       if (!suffix) return call.reply.fail(suffix.error());
       call.reply.ok(path_basename(path, suffix.value().value_or("")));
     }},
    {"path.is_absolute", [](PageCall& call, const ArgReader&,
                            const std::string& path) { call.reply.ok(path_is_absolute(path)); }},
};

class PathService : public ShellService {
 public:
  explicit PathService(DirectoryEnvironmentSource environment)
      : environment_(std::move(environment)) {}
  std::string_view name() const override { return "path"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    ArgReader args(call.name, call.args);
    if (auto* run = find_operation(kPathsOperations, call.name)) {
      return (*run)(call, args, environment_);
    }
    auto path = args.text("path");
    if (!path) return call.reply.fail(path.error());
    auto* run = find_operation(kPathOperations, call.name);
    if (run == nullptr) return call.reply.fail("command " + call.name + " not found");
    (*run)(call, args, path.value());
  }

  std::vector<std::string_view> operations() const override {
    return operation_names(kPathsOperations, kPathOperations);
  }

 private:
  DirectoryEnvironmentSource environment_;
};

}  // namespace

std::unique_ptr<ShellService> make_path_service(DirectoryEnvironmentSource environment) {
  return std::make_unique<PathService>(std::move(environment));
}

}  // namespace kestro
