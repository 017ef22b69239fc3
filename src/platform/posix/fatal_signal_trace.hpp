#pragma once
// A process that dies of a fault says so. Without this, a crash on some helper thread ended the
// program with nothing in its log, and a crash that could not be reproduced could not be found.
//
// Once installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes one log line
// to standard output and standard error (once where both are the same file):
//
//   [Kestro Backend] Fatal signal SIGSEGV (address 0x10) in thread "pool-spawner" (id 4242):
//   kestro(+0x1a2b3) < libglib-2.0.so.0(g_main_context_dispatch+0x2e) < ...
//
// then hands the signal to the handler that was there before (a sanitizer's report) and ends
// the process with the same signal, so that exit statuses and core dumps stay what they were.
// Everything the handler does is async-signal-safe: write(2), a pipe and backtrace_symbols_fd.

#include <cstddef>
#include <string_view>

namespace kestro {

// Installs the handlers for the whole process and an alternate signal stack for the calling
// thread (so that a stack overflow on it is still reported). Call once, early in main.
void install_fatal_signal_trace();

// The frames the line shows at most, nearest first.
inline constexpr int kFatalTraceFrames = 12;

// The line's parts, for the handler and for tests. `sender`: the process that sent the signal, 0
// for this process itself (abort(), raise()), -1 for the fault of an instruction, which
// `address` names. `frames` are backtrace_symbols texts joined by newlines
// ("/usr/lib/libc.so.6(abort+0x1a) [0x7f...]"); each is cut to its file name and symbol.
// Writes at most `size` bytes to `out` (the line ends in '\n' when it fits) and answers how many.
std::size_t format_fatal_signal_line(char* out, std::size_t size, int signal, long sender,
                                     const void* address, std::string_view thread_name,
                                     long thread_id, std::string_view frames);

}  // namespace kestro
