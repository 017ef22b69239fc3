#include "shell/gtk/bridge_script.hpp"

#include "core/json.hpp"

namespace kestro {
namespace {

// Every call is answered exactly once: arguments that cannot be sent are refused here, before
// posting, because a failed post would otherwise leave the promise pending forever.
constexpr std::string_view kBridgeBody = R"JS(
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.kestro;
  const MAX_CALL_CHARS = 32 * 1024 * 1024;
  const handlers = new Map();
  let nextHandlerId = 1;

  function send(cmd, args) {
    if (typeof cmd !== "string") {
      return Promise.reject("page call refused: the command name must be a string");
    }
    let message;
    try {
      message = JSON.stringify({ cmd, args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject("arguments of " + cmd + " cannot be sent: " + String(e && e.message || e));
    }
    if (message === undefined) {
      return Promise.reject("arguments of " + cmd + " cannot be sent");
    }
    if (message.length > MAX_CALL_CHARS) {
      return Promise.reject("arguments of " + cmd + " are larger than 32 MiB");
    }
    if (!handler) return Promise.reject("the shell bridge is not available");
    return handler.postMessage(message).then((reply) => {
      const answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
      return answer.ok;
    }, (e) => { throw String(e && e.message || e); });
  }

  async function listen(event, callback) {
    if (typeof callback !== "function") throw "listen needs a function";
    let forEvent = handlers.get(event);
    const first = !forEvent;
    if (first) {
      forEvent = new Map();
      handlers.set(event, forEvent);
    }
    const id = nextHandlerId++;
    forEvent.set(id, callback);
    if (first) {
      try {
        await send("event.listen", { event });
      } catch (e) {
        handlers.delete(event);
        throw e;
      }
    }
    return async () => {
      const current = handlers.get(event);
      if (!current || !current.delete(id)) return;
      if (current.size === 0) {
        handlers.delete(event);
        await send("event.unlisten", { event });
      }
    };
  }

  function deliver(event, payloadText) {
    const forEvent = handlers.get(event);
    if (!forEvent) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (_) { return; }
    for (const callback of Array.from(forEvent.values())) {
      try { callback(payload); } catch (e) { console.error(e); }
    }
  }

  const bridge = Object.freeze({
    label: LABEL,
    invoke: (cmd, args) => send(cmd, args),
    listen,
    emit: (event, payload) => send("event.emit", { event, payload: payload === undefined ? null : payload }),
    emitTo: (target, event, payload) =>
      send("event.emit_to", { target, event, payload: payload === undefined ? null : payload }),
    __deliver: deliver,
  });
  Object.defineProperty(window, "__KESTRO_BRIDGE__", { value: bridge, enumerable: false });
)JS";

}  // namespace

std::string bridge_script(std::string_view window_label) {
  std::string script = "(() => {\n  if (window.__KESTRO_BRIDGE__) return;\n  const LABEL = ";
  script += dump_json(Json(std::string(window_label)));
  script += ";\n";
  script += kBridgeBody;
  script += "})();\n";
  return script;
}

}  // namespace kestro
