// The link opener: hands a URL that the permission list's scope admits to the desktop's default
// handler (xdg-open), as one argument of an argument vector. Nothing else is ever started: a
// page cannot name the program, and a file path is opened only if the scope admits its file URL
// (ours admits mail, phone and web links only).

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

constexpr const char* kDefaultHandler = "xdg-open";

// "file://" + the path with every byte outside the unreserved set and "/" percent-encoded.
std::string file_url(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

class OpenerService : public ShellService {
 public:
  explicit OpenerService(ProgramLauncher launch) : launch_(std::move(launch)) {}
  std::string_view name() const override { return "opener"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  void open_url(PageCall& call, const UrlScope& scope) {
    ArgReader args(call.name, call.args);
    auto url = args.text("url");
    if (!url) return call.reply.fail(url.error());
    auto with = args.optional_text("with");
    if (!with) return call.reply.fail(with.error());
    if (with.value()) {
      return call.reply.fail(
          "opening with a named program is not allowed: links open in the "
          "desktop's default handler");
    }
    if (!scope_allows(scope, url.value())) {
      return call.reply.fail("url not allowed on the configured scope: " + url.value());
    }
    finish(call, launch_({kDefaultHandler, url.value()}));
  }

  // Shows a file's folder: allowed only where the scope admits the file's own URL.
  void reveal(PageCall& call, const UrlScope& scope) {
    auto path = ArgReader(call.name, call.args).text("path");
    if (!path) return call.reply.fail(path.error());
    if (path.value().empty() || path.value().front() != '/') {
      return call.reply.fail("the path must be absolute: " + path.value());
    }
    if (!scope_allows(scope, file_url(path.value()))) {
      return call.reply.fail("path not allowed on the configured scope: " + path.value());
    }
    const std::string& whole = path.value();
    const std::size_t slash = whole.rfind('/');
    finish(call, launch_({kDefaultHandler, file_url(slash == 0 ? "/" : whole.substr(0, slash))}));
  }

  static void finish(PageCall& call, const Result<void>& launched) {
    if (!launched) return call.reply.fail(launched.error());
    call.reply.ok(nullptr);
  }

 private:
  ProgramLauncher launch_;
};

using OpenerOperation =
    ServiceOperation<void (OpenerService::*)(PageCall& call, const UrlScope& scope)>;
constexpr OpenerOperation kOpenerOperations[] = {
    {"opener.open_url", &OpenerService::open_url},
    {"opener.reveal_item_in_dir", &OpenerService::reveal},
};

void OpenerService::call(PageCall& call, const UrlScope& scope) {
  if (auto* run = find_operation(kOpenerOperations, call.name)) return (this->**run)(call, scope);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> OpenerService::operations() const {
  return operation_names(kOpenerOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_opener_service(ProgramLauncher launch) {
  return std::make_unique<OpenerService>(std::move(launch));
}

}  // namespace kestro
