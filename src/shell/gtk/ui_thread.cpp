#include "shell/gtk/ui_thread.hpp"

#include <glib.h>

#include <thread>

namespace kestro {
namespace {

std::thread::id ui_thread_id;

gboolean run_queued(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  delete work;
  return G_SOURCE_REMOVE;
}

}  // namespace

void mark_ui_thread() {
  ui_thread_id = std::this_thread::get_id();
}

bool on_ui_thread() {
  return std::this_thread::get_id() == ui_thread_id;
}

void post_to_ui(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(work)),
                  nullptr);
}

void run_on_ui(std::function<void()> work) {
  if (on_ui_thread()) {
    work();
    return;
  }
  post_to_ui(std::move(work));
}

}  // namespace kestro
