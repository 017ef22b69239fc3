#pragma once
// One of the program's own commands as a page calls it: its name and what runs it, declared
// beside the command's body. The router looks the name up in the table of these entries.

#include <memory>
#include <string_view>
#include <utility>

#include "shell/shell.hpp"

namespace kestro {

struct PageCommand {
  std::string_view name;
  // Reads the arguments and runs the command. The call is answered exactly once, now or from a
  // task.
  void (*run)(PageCall& call);
};

// Reads the arguments with `read_args` (Json -> Result<Args>): the first one that cannot be
// read is the answer, and the command does not run. Otherwise hands them to `handle`
// (PageCall&, Args&), which answers the call.
template <auto read_args, auto handle>
void read_and_run(PageCall& call) {
  auto args = read_args(call.args);
  if (!args) return call.reply.fail(args.error());
  handle(call, args.value());
}

// The same on a thread that `spawn` (an AppHandle member) hands the work to: the call returns at
// once and is answered from there.
template <auto spawn, auto read_args, auto handle>
void read_and_run_handed_to(PageCall& call) {
  AppHandle* app = call.app;
  (app->*spawn)([pending = std::make_shared<PageCall>(std::move(call))]() {
    read_and_run<read_args, handle>(*pending);
  });
}

// On the task runtime, for a command that may wait (on a keyring, on another application), so
// the UI thread never waits on it.
template <auto read_args, auto handle>
void read_and_run_as_task(PageCall& call) {
  read_and_run_handed_to<&AppHandle::spawn_async_task, read_args, handle>(call);
}

// On the desktop worker, for the capture and the paste: they sleep between the keys they send and
// wait on the window in front, and on the UI thread those waits would freeze the status pill (the
// UI thread presents the pages' frames) and hold up the page's other calls. The worker runs them
// one at a time in the order the page sent them.
template <auto read_args, auto handle>
void read_and_run_on_desktop_worker(PageCall& call) {
  read_and_run_handed_to<&AppHandle::spawn_desktop_task, read_args, handle>(call);
}

}  // namespace kestro
