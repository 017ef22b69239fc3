#pragma once
// The asynchronous task runtime: a few worker threads that run queued work in order of arrival.
// Nothing waits for a task; tasks answer through whatever channel they carry.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestro {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers = 2);
  ~TaskRuntime();  // finish()
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> work);
  // Runs the work queued so far to its end, then ends the workers. Work spawned afterwards never
  // runs. A second call does nothing.
  void finish();

 private:
  void worker_loop();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestro
