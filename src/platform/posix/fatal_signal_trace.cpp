#include "platform/posix/fatal_signal_trace.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace kestro {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);
// Frames that may come before the interrupted code: this handler, the handlers of libraries that
// installed theirs after it and hand on what is not theirs (JavaScriptCore does), and the
// trampoline the kernel returns through.
constexpr int kHandlerFrames = 6;
// Another thread that faults while one is reporting waits this long for it to end the process.
constexpr int kOtherReportWaitMs = 3000;

struct sigaction previous_actions[kSignalCount];
// Where the kernel returns to from a handler (the C library's restorer): the frame after it is
// the interrupted code.
std::uintptr_t signal_trampoline = 0;
std::atomic<long> reporting_thread{0};
// The backtrace text of all frames (a file name and symbol each) is read back into this; the
// line is made in `line`. Static: the handler must not allocate, and one thread reports at once.
char frames_text[8192];
char line[4096];
// Big enough for backtrace_symbols_fd and the unwinder after the thread's own stack ran out.
alignas(16) char alternate_stack[64 * 1024];

// Appends to a fixed buffer; what does not fit is dropped.
class LineWriter {
 public:
  LineWriter(char* out, std::size_t size) : out_(out), size_(size) {}

  void text(std::string_view part) {
    for (char c : part) {
      if (used_ >= size_) return;
      out_[used_++] = c;
    }
  }

  void decimal(long value) {
    char digits[24];
    int count = 0;
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text("-");
    while (count > 0) text(std::string_view(&digits[--count], 1));
  }

  void hex(std::uintptr_t value) {
    text("0x");
    char digits[2 * sizeof value];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (count > 0) text(std::string_view(&digits[--count], 1));
  }

  std::size_t used() const { return used_; }

 private:
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

std::string_view signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// "/usr/lib/x86_64-linux-gnu/libc.so.6(abort+0x1a) [0x7f3b2c]" -> "libc.so.6(abort+0x1a)": the
// folder says nothing the file name does not, and the absolute address changes with every start.
std::string_view short_frame(std::string_view frame) {
  std::size_t open = frame.find('(');
  std::size_t name_end = open == std::string_view::npos ? frame.find(' ') : open;
  if (name_end == std::string_view::npos) name_end = frame.size();
  std::size_t slash = frame.substr(0, name_end).rfind('/');
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t close =
      open == std::string_view::npos ? std::string_view::npos : frame.find(')', open);
  std::size_t end = close == std::string_view::npos ? frame.size() : close + 1;
  return frame.substr(start, end - start);
}

long current_thread_id() {
  return static_cast<long>(syscall(SYS_gettid));
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

bool same_file(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The frames as backtrace_symbols_fd writes them, read back through a pipe; with no pipe to be
// had (the process out of descriptors), their addresses only.
std::string_view describe_frames(void* const* frames, int count) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    backtrace_symbols_fd(frames, count, ends[1]);
    close(ends[1]);
    std::size_t used = 0;
    while (used < sizeof frames_text) {
      ssize_t got = read(ends[0], frames_text + used, sizeof frames_text - used);
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
    }
    close(ends[0]);
    return std::string_view(frames_text, used);
  }
  LineWriter writer(frames_text, sizeof frames_text);
  for (int i = 0; i < count; ++i) {
    writer.text("[");
    writer.hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    writer.text("]\n");
  }
  return std::string_view(frames_text, writer.used());
}

// The frames after the trampoline; without one among them, all but this handler's own.
int handler_frames(void* const* frames, int count) {
  for (int i = 0; i < count && signal_trampoline != 0; ++i) {
    auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (address >= signal_trampoline && address < signal_trampoline + 16) return i + 1;
  }
  return count > 1 ? 1 : 0;
}

void report(int signal, const siginfo_t* info, void* const* frames, int count) {
  int skipped = handler_frames(frames, count);
  int shown = count - skipped < kFatalTraceFrames ? count - skipped : kFatalTraceFrames;
  std::string_view frame_text = describe_frames(frames + skipped, shown);

  // Sent by a process (kill, tgkill, sigqueue: abort() too) rather than raised by the fault of
  // an instruction.
  bool sent = info != nullptr && info->si_code <= 0;
  long sender = !sent ? -1 : info->si_pid == getpid() ? 0 : static_cast<long>(info->si_pid);
  bool faulted = info != nullptr && !sent && signal != SIGABRT;
  char thread_name[17] = {};
  (void)prctl(PR_GET_NAME, thread_name, 0, 0, 0);

  std::size_t size =
      format_fatal_signal_line(line, sizeof line, signal, sender, faulted ? info->si_addr : nullptr,
                               thread_name, current_thread_id(), frame_text);
  write_all(STDOUT_FILENO, line, size);
  if (!same_file(STDOUT_FILENO, STDERR_FILENO)) write_all(STDERR_FILENO, line, size);
}

std::size_t index_of(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] == signal) return i;
  }
  return kSignalCount;
}

[[noreturn]] void end_with(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Blocked while this handler runs: delivered, with the default action, as it returns (or at
  // once for the fault of an instruction run again). Unblocked here in case it is not.
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  // First, before anything else runs on this stack.
  void* frames[kFatalTraceFrames + kHandlerFrames];
  int count = backtrace(frames, static_cast<int>(std::size(frames)));
  long self = current_thread_id();
  long expected = 0;
  if (reporting_thread.compare_exchange_strong(expected, self)) {
    report(signal, info, frames, count);
  } else if (expected != self) {
    // Another thread is writing its line and will end the process; give it the time to.
    struct timespec pause {
      0, 10'000'000
    };
    for (int waited = 0; waited < kOtherReportWaitMs; waited += 10) nanosleep(&pause, nullptr);
  }

  std::size_t index = index_of(signal);
  if (index < kSignalCount) {
    const struct sigaction& before = previous_actions[index];
    bool has_function = (before.sa_flags & SA_SIGINFO) != 0
                            ? before.sa_sigaction != nullptr
                            : before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
    if (has_function) {
      sigaction(signal, &before, nullptr);
      if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(signal, info, context);
      } else {
        before.sa_handler(signal);
      }
    }
  }
  end_with(signal);
}

}  // namespace

std::size_t format_fatal_signal_line(char* out, std::size_t size, int signal, long sender,
                                     const void* address, std::string_view thread_name,
                                     long thread_id, std::string_view frames) {
  LineWriter writer(out, size > 0 ? size - 1 : 0);
  writer.text("[Kestro Backend] Fatal signal ");
  writer.text(signal_name(signal));
  if (sender == 0) {
    writer.text(" (raised by this process)");
  } else if (sender > 0) {
    writer.text(" (sent by process ");
    writer.decimal(sender);
    writer.text(")");
  } else if (address != nullptr || signal == SIGSEGV || signal == SIGBUS) {
    writer.text(" (address ");
    writer.hex(reinterpret_cast<std::uintptr_t>(address));
    writer.text(")");
  }
  writer.text(" in thread \"");
  writer.text(thread_name);
  writer.text("\" (id ");
  writer.decimal(thread_id);
  writer.text(")");
  int shown = 0;
  while (!frames.empty() && shown < kFatalTraceFrames) {
    std::size_t end = frames.find('\n');
    std::string_view frame = frames.substr(0, end);
    frames = end == std::string_view::npos ? std::string_view() : frames.substr(end + 1);
    if (frame.empty()) continue;
    writer.text(shown == 0 ? ": " : " < ");
    writer.text(short_frame(frame));
    ++shown;
  }
  std::size_t used = writer.used();
  if (size > 0) out[used++] = '\n';
  return used;
}

void install_fatal_signal_trace() {
  // backtrace() loads the unwinder on its first call, which allocates: never in the handler.
  void* warm_up[1];
  (void)backtrace(warm_up, 1);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  (void)sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A log whose reader has gone must not end the process with SIGPIPE in place of its own signal,
  // which comes first once the handler returns (it has the lower number).
  sigaddset(&action.sa_mask, SIGPIPE);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    (void)sigaction(kFatalSignals[i], &action, &previous_actions[i]);
  }
  struct sigaction installed {};
  if (sigaction(SIGSEGV, nullptr, &installed) == 0) {
    signal_trampoline = reinterpret_cast<std::uintptr_t>(installed.sa_restorer);
  }
}

}  // namespace kestro
