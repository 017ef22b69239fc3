#pragma once
// An X connection of its own, served on a thread of its own. The UI thread blocks while a capture
// or paste runs, so whatever must answer the server meanwhile (selection requests, hotkeys,
// clicks) keeps a connection that no GTK loop serves. The thread runs the jobs posted to it, then
// lets its owner read the events that arrived, then sleeps in poll on the connection and a
// wake-up eventfd until either has something.

#include <X11/Xlib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kestro::x11 {

class ServedConnection {
 public:
  // Reads the events that have arrived and does the owner's timed work; answers how long the
  // thread may then sleep in milliseconds, -1 until an event or a wake-up.
  using Round = std::function<int()>;
  // Whether the thread holds an error trap on the connection for its whole life. Such a trap
  // makes the connection the thread's alone: an owner whose other threads make requests on it
  // too (the key grabber's grabs) takes its errors in its own narrower traps.
  enum class Errors { TrappedForLife, TrappedByOwner };

  // Opens $DISPLAY; nothing when it cannot be opened or no eventfd can be had.
  static std::unique_ptr<ServedConnection> open();
  // Stops the thread, then closes the connection.
  ~ServedConnection();
  ServedConnection(const ServedConnection&) = delete;
  ServedConnection& operator=(const ServedConnection&) = delete;

  Display* display() const { return display_; }

  // Starts the thread once the owner has set the connection up.
  void start(Round round, Errors errors);
  // Ends the thread after the job or round it is in, and joins it; the connection stays open for
  // the owner to tidy up. Jobs not yet run are dropped. Safe to call again.
  void stop();
  // Brings the thread out of poll for another round.
  void wake();
  // Queues work for the thread; false once the thread is stopping.
  bool post(std::function<void()> job);
  // Runs work on the thread and waits up to the limit for its answer; nothing when the thread
  // is stopping or did not answer in time.
  template <class T>
  std::optional<T> call(std::function<T()> work, std::chrono::milliseconds limit);

  // On the thread: hands every event already received to the handler.
  void read_pending(const std::function<void(XEvent&)>& handle);

 private:
  ServedConnection(Display* display, int wake_fd);
  void loop(const Round& round, Errors errors);
  // Runs the queued jobs one by one, each taken from the queue only when its turn comes, so that
  // a stop drops every job that has not begun. False once the connection is stopping.
  bool run_queued_jobs();

  Display* display_;
  int wake_fd_;
  std::mutex lock_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

template <class T>
std::optional<T> ServedConnection::call(std::function<T()> work, std::chrono::milliseconds limit) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  std::future<T> answer = task->get_future();
  // The queued job holds the task alone: dropped at a stop, it breaks the promise and the answer
  // is ready at once, instead of at the end of the limit.
  if (!post([task = std::move(task)] { (*task)(); })) return std::nullopt;
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  try {
    return answer.get();
  } catch (const std::future_error&) {  // the thread stopped before it got to the job
    return std::nullopt;
  }
}

}  // namespace kestro::x11
