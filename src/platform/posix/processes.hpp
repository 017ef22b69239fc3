#pragma once
// Starting programs and starting this one again. Programs are started from an argument vector,
// never through a shell, so nothing in an argument is ever read as a command.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestro {

// The path this program was started from, read once at the first call. Read it early: once an
// update has renamed a new program over it, the running process's own link names a deleted
// file.
const std::string& program_path();

// Starts argv[0] (looked up in PATH when it has no "/") with these arguments and does not wait
// for it; the child is reaped when it ends.
Result<void> spawn_detached(const std::vector<std::string>& argv);

// Replaces this process with the program at `path`, started with these arguments (argv[0]
// included); open files marked close-on-exec close, other threads end. Answers only on failure.
Error replace_process(const std::string& path, const std::vector<std::string>& argv);

// The machine's processor architecture as the kernel names it ("x86_64", "aarch64").
std::string machine_architecture();

}  // namespace kestro
