#include "platform/linux/pseudo_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace kestro {
namespace {

// The test process itself: it holds a master only while it has one open. A slave, which every
// program started from a terminal holds, does not count.
TEST(PseudoTerminalTest, AProcessHoldsOneOnlyWhileItHasAMasterOpen) {
  auto self = static_cast<ProcessId>(getpid());
  ASSERT_FALSE(linux_process_holds_pseudo_terminal(self));

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(linux_process_holds_pseudo_terminal(self));

  close(master);
  EXPECT_FALSE(linux_process_holds_pseudo_terminal(self)) << "the slave alone is no terminal";
  close(slave);
}

TEST(PseudoTerminalTest, NoProcessOrAnEndedOneHoldsNone) {
  EXPECT_FALSE(linux_process_holds_pseudo_terminal(0));
  EXPECT_FALSE(linux_process_holds_pseudo_terminal(0x7FFFFFF0));
}

}  // namespace
}  // namespace kestro
