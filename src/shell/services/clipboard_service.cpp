// The shell's clipboard service: plain text only. The back end writes through it as its
// fall-back; the permission list admits none of its operations to the pages, so a page reaches
// them only if that list is changed.

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class ClipboardService : public ShellService, public PlainClipboard {
 public:
  explicit ClipboardService(ClipboardWriter writer) : writer_(std::move(writer)) {}
  std::string_view name() const override { return "clipboard"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  Result<void> put_text(std::string_view text) override {
    if (!writer_) return make_error("the clipboard service has no writer");
    return writer_(text);
  }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

 private:
  ClipboardWriter writer_;
};

void finish(PageCall& call, const Result<void>& done) {
  if (!done) return call.reply.fail(done.error());
  call.reply.ok(nullptr);
}

void not_plain_text(ClipboardService&, PageCall& call) {
  call.reply.fail(call.name + " is not supported: this clipboard carries plain text only");
}

using ClipboardOperation = ServiceOperation<void (*)(ClipboardService& service, PageCall& call)>;
constexpr ClipboardOperation kClipboardOperations[] = {
    {"clipboard.write_text",
     [](ClipboardService& service, PageCall& call) {
       auto text = ArgReader(call.name, call.args).text("text");
       if (!text) return call.reply.fail(text.error());
       finish(call, service.put_text(text.value()));
     }},
    {"clipboard.clear",
     [](ClipboardService& service, PageCall& call) { finish(call, service.put_text("")); }},
    {"clipboard.read_text",
     [](ClipboardService&, PageCall& call) {
       auto text = call.app->desktop().clipboard_get_text();
       if (!text) return call.reply.fail(text.error());
       call.reply.ok(text.value());
     }},
    {"clipboard.read_image", not_plain_text},
    {"clipboard.write_image", not_plain_text},
    {"clipboard.write_html", not_plain_text},
};

void ClipboardService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* answer = find_operation(kClipboardOperations, call.name)) return (*answer)(*this, call);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> ClipboardService::operations() const {
  return operation_names(kClipboardOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_clipboard_service(ClipboardWriter writer) {
  return std::make_unique<ClipboardService>(std::move(writer));
}

}  // namespace kestro
