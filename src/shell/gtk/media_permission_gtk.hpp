#pragma once
// Answers a web view's permission requests: microphone capture for our own pages is granted,
// every other request (camera, screen, device lists, notifications, location…) is refused.

#include <webkit2/webkit2.h>

namespace kestro {

void decide_permissions(WebKitWebView* view);

}  // namespace kestro
