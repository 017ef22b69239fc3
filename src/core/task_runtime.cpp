#include "core/task_runtime.hpp"

namespace kestro {

TaskRuntime::TaskRuntime(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

TaskRuntime::~TaskRuntime() {
  finish();
}

void TaskRuntime::finish() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void TaskRuntime::spawn(std::function<void()> work) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void TaskRuntime::worker_loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace kestro
