#include "core/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestro {
namespace {

// The program ends right after its event loop: a paste handed to a worker must have run to its
// end by then, in the order the work was queued, whatever was still waiting.
TEST(TaskRuntimeTest, FinishRunsTheQueuedWorkToItsEndInOrder) {
  TaskRuntime runtime(1);
  std::vector<int> ran;  // one worker: touched by one thread at a time
  for (int i = 0; i < 4; ++i) {
    runtime.spawn([&ran, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ran.push_back(i);
    });
  }
  runtime.finish();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));

  runtime.finish();  // nothing left to end; the destructor's finish is the third
  std::atomic<bool> late{false};
  runtime.spawn([&late] { late = true; });
  EXPECT_FALSE(late.load());
}

}  // namespace
}  // namespace kestro
