#include "platform/posix/fatal_signal_trace.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace kestro {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// AddressSanitizer reports a fault itself once the line is written, and ends the process with
// its own exit code rather than the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerEndsFaults = true;
#else
constexpr bool kSanitizerEndsFaults = false;
#endif

struct Ending {
  int status = 0;
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

// A library's handler installed after the trace that hands on the faults that are not its own,
// as JavaScriptCore's does.
struct sigaction handed_on {};
volatile int handed = 0;
[[gnu::noinline]] void hand_on(int signal, siginfo_t* info, void* context) {
  handed_on.sa_sigaction(signal, info, context);
  handed = 1;  // not a tail call: this handler keeps its frame, as a real one does
}
void install_a_handler_that_hands_on() {
  struct sigaction action {};
  action.sa_sigaction = hand_on;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &handed_on);
}

// Runs `body` on a thread named "crash-worker" of a child process with the trace installed (and
// then what `after` installs); answers how the child ended and what it wrote. One output file for
// both streams with `one_file`, as on a terminal.
Ending crash_in_child(void (*body)(), bool one_file = false, void (*after)() = nullptr) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(one_file ? out[1] : err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    install_fatal_signal_trace();
    if (after) after();
    std::thread worker([body] {
      pthread_setname_np(pthread_self(), "crash-worker");
      body();
    });
    worker.join();
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  Ending ending;
  ending.err = read_all(err[0]);
  ending.out = read_all(out[0]);
  waitpid(child, &ending.status, 0);
  return ending;
}

// Kept out of line and followed by a write, so that each leaves a frame of this program.
volatile int after_the_signal = 0;

[[gnu::noinline]] void write_to_a_page_that_cannot_be_written() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
  after_the_signal = 1;
}
[[gnu::noinline]] void run_an_illegal_instruction() {
  __builtin_trap();
}
[[gnu::noinline]] void abort_the_process() {
  std::abort();
}
[[gnu::noinline]] void raise_sigbus() {
  raise(SIGBUS);
  after_the_signal = 1;
}
[[gnu::noinline]] void raise_sigfpe() {
  raise(SIGFPE);
  after_the_signal = 1;
}

struct Case {
  const char* what;
  void (*body)();
  int signal;
  const char* detail;       // what the line says about the signal's cause
  const char* first_frame;  // where the interrupted code was
  void (*after)() = nullptr;
};

TEST(FatalSignalTrace, EachFatalSignalWritesOneLineAndEndsTheProcessWithIt) {
  const Case cases[] = {
      {"a write to a protected page", write_to_a_page_that_cannot_be_written, SIGSEGV,
       "SIGSEGV \\(address 0x[0-9a-f]+\\)", "kestro_unit_tests"},
      {"a fault handed on by a handler installed later", write_to_a_page_that_cannot_be_written,
       SIGSEGV, "SIGSEGV \\(address 0x[0-9a-f]+\\)", "kestro_unit_tests",
       install_a_handler_that_hands_on},
      {"an illegal instruction", run_an_illegal_instruction, SIGILL,
       "SIGILL \\(address 0x[0-9a-f]+\\)", "kestro_unit_tests"},
      {"abort()", abort_the_process, SIGABRT, "SIGABRT \\(raised by this process\\)", "libc"},
      {"SIGBUS raised", raise_sigbus, SIGBUS, "SIGBUS \\(raised by this process\\)", "libc"},
      {"SIGFPE raised", raise_sigfpe, SIGFPE, "SIGFPE \\(raised by this process\\)", "libc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ending ending = crash_in_child(c.body, false, c.after);
    const bool sanitizer_report = kSanitizerEndsFaults && c.signal != SIGABRT && c.signal != SIGILL;
    if (!sanitizer_report) {
      ASSERT_TRUE(WIFSIGNALED(ending.status)) << "status " << ending.status;
      EXPECT_EQ(WTERMSIG(ending.status), c.signal);
    }
    EXPECT_THAT(ending.out,
                MatchesRegex(std::string("\\[Kestro Backend\\] Fatal signal ") + c.detail +
                             " in thread \"crash-worker\" \\(id [0-9]+\\): " + c.first_frame +
                             "[^ ]*\\([^\n]+\n"));
    // Where it happened: a frame in this program, not only the handler's own.
    EXPECT_THAT(ending.out, HasSubstr("kestro_unit_tests("));
    EXPECT_THAT(ending.err, StartsWith(ending.out));
  }
}

TEST(FatalSignalTrace, OneFileForBothStreamsGetsTheLineOnce) {
  Ending ending = crash_in_child(abort_the_process, true);
  EXPECT_THAT(ending.out, MatchesRegex("\\[Kestro Backend\\] Fatal signal SIGABRT [^\n]+\n"));
}

// Standard output piped to a reader that has gone (a `| tee` that was closed): the write fails,
// and the process still ends with its own signal, not SIGPIPE.
TEST(FatalSignalTrace, ALogWithoutItsReaderStillEndsWithTheSignal) {
  pid_t child = fork();
  if (child == 0) {
    int gone[2];
    if (pipe(gone) != 0) _exit(2);
    close(gone[0]);
    dup2(gone[1], STDOUT_FILENO);
    dup2(gone[1], STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    install_fatal_signal_trace();
    write_to_a_page_that_cannot_be_written();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!kSanitizerEndsFaults) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  }
}

TEST(FatalSignalTrace, TheLineShortensFramesAndKeepsToItsBuffer) {
  const std::string frames =
      "/usr/lib/x86_64-linux-gnu/libc.so.6(abort+0x1a) [0x7f3b2c001000]\n"
      "/opt/kestro/bin/kestro(+0x1a2b3) [0x55d0a0001000]\n"
      "[0x7f0000001234]\n";
  char out[512];
  std::size_t size =
      format_fatal_signal_line(out, sizeof out, SIGSEGV, -1, nullptr, "gmain", 77, frames);
  EXPECT_EQ(std::string(out, size),
            "[Kestro Backend] Fatal signal SIGSEGV (address 0x0) in thread \"gmain\" (id 77): "
            "libc.so.6(abort+0x1a) < kestro(+0x1a2b3) < [0x7f0000001234]\n");

  std::string many;
  for (int i = 0; i < 40; ++i) many += "/lib/libx.so(f" + std::to_string(i) + "+0x1) [0x1]\n";
  size = format_fatal_signal_line(out, sizeof out, SIGABRT, 12, nullptr, "kestro", 5, many);
  std::string shown(out, size);
  EXPECT_THAT(
      shown,
      StartsWith(
          "[Kestro Backend] Fatal signal SIGABRT (sent by process 12) in thread \"kestro\""));
  EXPECT_THAT(shown, HasSubstr("libx.so(f11+0x1)\n"));
  EXPECT_THAT(shown, ::testing::Not(HasSubstr("f12+")));

  char tiny[40];
  size = format_fatal_signal_line(tiny, sizeof tiny, SIGBUS, -1, nullptr, "kestro", 5, many);
  EXPECT_EQ(size, sizeof tiny);
  EXPECT_EQ(tiny[size - 1], '\n');
}

}  // namespace
}  // namespace kestro
