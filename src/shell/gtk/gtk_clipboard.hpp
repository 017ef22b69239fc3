#pragma once

#include <string_view>

#include "core/result.hpp"

namespace kestro {

// Puts plain text on the CLIPBOARD selection through GTK. From any thread: the write itself
// always runs on the UI thread, and a caller on another thread waits for it (bounded).
Result<void> gtk_clipboard_put_text(std::string_view text);

}  // namespace kestro
