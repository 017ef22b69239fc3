#include "platform/linux/helper_processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestro {
namespace {

TEST(HelperProcessesTest, TheParentIsReadPastACommandNameOfSpacesAndParentheses) {
  struct Case {
    const char* stat;
    ProcessId parent;
  };
  const Case cases[] = {
      {"4242 (chromium) S 4200 4242 4242 0 -1 4194560", 4200},
      {"77 (Web Content) S 12 77 77 0 -1", 12},
      {"9 (a) b (c)) R 1 9 9", 1},
      {"", 0},
      {"12 no parentheses S 1", 0},
      {"12 (cut) S", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parent_in_proc_stat(c.stat), c.parent) << c.stat;
}

// The test process itself: a child forked from it runs its executable, as a browser's page
// process runs the browser's.
TEST(HelperProcessesTest, AProcessRunsHelpersWhileAChildOfItsOwnExecutableLives) {
  auto self = static_cast<ProcessId>(getpid());
  ASSERT_FALSE(linux_process_runs_helpers(self));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_TRUE(linux_process_runs_helpers(self));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(linux_process_runs_helpers(self));
  EXPECT_FALSE(linux_process_runs_helpers(0));
}

}  // namespace
}  // namespace kestro
