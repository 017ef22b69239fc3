#pragma once
// The page bridge's two directions over WebKit: a page's call taken from its script message and
// answered exactly once on the UI thread, and an event sent into a page as a script.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/command_reply.hpp"
#include "shell/permissions.hpp"

namespace kestro {

using PageCallDispatch =
    std::function<void(std::string_view message, const CallOrigin& origin, CommandReply reply)>;

// Hands the page's call to dispatch with a reply that answers the page on the UI thread, from
// whichever thread the answer comes; a message that is not text is refused at once.
void serve_page_call(JSCValue* message, WebKitScriptMessageReply* reply, const CallOrigin& origin,
                     const PageCallDispatch& dispatch);

// The script that hands an event to the page's bridge.
std::string event_delivery_script(std::string_view name, const std::string& json);

}  // namespace kestro
