#include "shell/gtk/page_bridge.hpp"

#include <memory>
#include <utility>

#include "core/json.hpp"
#include "shell/gtk/test_control/test_control.hpp"
#include "shell/gtk/ui_thread.hpp"

namespace kestro {
namespace {

// The answer travels back to the page as JSON text that the bridge unwraps.
std::string reply_text(const CommandResult& result) {
  Json envelope = result ? Json{{"ok", result.value()}} : Json{{"error", result.error()}};
  return dump_json(envelope);
}

// A page call's pending answer: WebKit's reply object and the script context of the message,
// in which the answer value is made. Both are held until the answer is sent, and both may only
// be used and released on the UI thread.
class PendingWebReply {
 public:
  PendingWebReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingWebReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingWebReply(const PendingWebReply&) = delete;
  PendingWebReply& operator=(const PendingWebReply&) = delete;

  void answer(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

void serve_page_call(JSCValue* message, WebKitScriptMessageReply* reply, const CallOrigin& origin,
                     const PageCallDispatch& dispatch) {
  char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  std::function<void()> answered = trace_page_call(text != nullptr ? text : "");
  auto pending = std::make_shared<PendingWebReply>(reply, jsc_value_get_context(message));
  // The reply object belongs to WebKit and may only be touched, and released, on the UI
  // thread: the sink hands its only reference over to the UI thread rather than keeping a
  // copy that a task thread would drop last.
  CommandReply answer(
      [pending = std::move(pending), answered = std::move(answered)](CommandResult result) mutable {
        std::string reply_json = reply_text(result);
        run_on_ui([pending = std::move(pending), reply_json = std::move(reply_json),
                   answered = std::move(answered)]() mutable {
          pending->answer(reply_json);
          pending.reset();
          if (answered) answered();
        });
      });

  if (text == nullptr) {
    answer.fail("page call refused: the message is not text");
    return;
  }
  dispatch(text, origin, std::move(answer));
  g_free(text);
}

std::string event_delivery_script(std::string_view name, const std::string& json) {
  // Both texts go in as JSON string literals, so nothing in them can change the script.
  return "window.__KESTRO_BRIDGE__&&window.__KESTRO_BRIDGE__.__deliver(" +
         dump_json(Json(std::string(name))) + "," + dump_json(Json(json)) + ");";
}

}  // namespace kestro
