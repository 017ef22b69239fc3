#include <string>

#include "core/json_args.hpp"
#include "shell/services/pending_service.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

// The page HTTP client. Every request is held to the admitted URL scope before anything is sent.
class HttpService : public PendingService {
 public:
  HttpService() : PendingService("http") {}

  void call(PageCall& call, const UrlScope& scope) override {
    if (call.name == "http.fetch") {
      auto url = ArgReader(call.name, call.args).text("url");
      if (!url) return call.reply.fail(url.error());
      if (!scope_allows(scope, url.value())) {
        return call.reply.fail("url not allowed on the configured scope: " + url.value());
      }
    }
    PendingService::call(call, scope);
  }
};

}  // namespace

std::unique_ptr<ShellService> make_http_service() { return std::make_unique<HttpService>(); }

}  // namespace kestro
