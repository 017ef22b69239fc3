// The shell's clipboard service: plain text only. The back end writes through it as its
// fall-back; the permission list admits none of its operations to the pages, so a page reaches
// them only if that list is changed.

#include "core/json_args.hpp"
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

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    if (op == "clipboard.write_text") {
      auto text = ArgReader(op, call.args).text("text");
      if (!text) return call.reply.fail(text.error());
      return finish(call, put_text(text.value()));
    }
    if (op == "clipboard.clear") return finish(call, put_text(""));
    if (op == "clipboard.read_text") {
      auto text = call.app->desktop().clipboard_get_text();
      if (!text) return call.reply.fail(text.error());
      return call.reply.ok(text.value());
    }
    if (op == "clipboard.read_image" || op == "clipboard.write_image" ||
        op == "clipboard.write_html") {
      return call.reply.fail(op + " is not supported: this clipboard carries plain text only");
    }
    call.reply.fail("command " + op + " not found");
  }

 private:
  static void finish(PageCall& call, const Result<void>& done) {
    if (!done) return call.reply.fail(done.error());
    call.reply.ok(nullptr);
  }

  ClipboardWriter writer_;
};

}  // namespace

std::unique_ptr<ShellService> make_clipboard_service(ClipboardWriter writer) {
  return std::make_unique<ClipboardService>(std::move(writer));
}

}  // namespace kestro
