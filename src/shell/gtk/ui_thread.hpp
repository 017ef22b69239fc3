#pragma once
// Work that touches GTK or WebKit must run on the UI thread.

#include <functional>

namespace kestro {

// Runs now when called on the UI thread, else queues it for the UI thread's main loop.
void run_on_ui(std::function<void()> work);

// Always queues, also from the UI thread (for work that must not run inside the current call).
void post_to_ui(std::function<void()> work);

// The thread that builds the shell is the UI thread.
void mark_ui_thread();
bool on_ui_thread();

}  // namespace kestro
