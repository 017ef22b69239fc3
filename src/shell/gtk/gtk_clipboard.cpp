#include "shell/gtk/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "shell/gtk/ui_thread.hpp"

namespace kestro {
namespace {

constexpr auto kUiWait = std::chrono::seconds(5);

void put_now(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
}

}  // namespace

Result<void> gtk_clipboard_put_text(std::string_view text) {
  if (on_ui_thread()) {
    put_now(std::string(text));
    return success();
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post_to_ui([done, copy = std::string(text)] {
    put_now(copy);
    done->set_value();
  });
  if (finished.wait_for(kUiWait) != std::future_status::ready) {
    return make_error("the UI thread did not take the clipboard text in time");
  }
  return success();
}

}  // namespace kestro
