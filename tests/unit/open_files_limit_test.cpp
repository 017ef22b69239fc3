#include "platform/posix/open_files_limit.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace kestro {
namespace {

TEST(OpenFilesLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max <= 512) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  rlimit low = saved;
  low.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  const std::uint64_t answered = raise_open_files_limit();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_EQ(answered, static_cast<std::uint64_t>(saved.rlim_max));
}

}  // namespace
}  // namespace kestro
