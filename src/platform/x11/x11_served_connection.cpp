#include "platform/x11/x11_served_connection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {

std::unique_ptr<ServedConnection> ServedConnection::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<ServedConnection>(new ServedConnection(display, wake_fd));
}

ServedConnection::ServedConnection(Display* display, int wake_fd)
    : display_(display), wake_fd_(wake_fd) {}

ServedConnection::~ServedConnection() {
  stop();
  XCloseDisplay(display_);
  close(wake_fd_);
}

void ServedConnection::start(Round round, Errors errors) {
  thread_ = std::thread([this, round = std::move(round), errors] { loop(round, errors); });
}

void ServedConnection::stop() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    jobs_.clear();
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

void ServedConnection::wake() {
  std::uint64_t one = 1;
  (void)write(wake_fd_, &one, sizeof(one));
}

bool ServedConnection::post(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake();
  return true;
}

void ServedConnection::read_pending(const std::function<void(XEvent&)>& handle) {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handle(event);
  }
}

void ServedConnection::loop(const Round& round, Errors errors) {
  std::optional<ErrorTrap> lifetime_trap;
  if (errors == Errors::TrappedForLife) lifetime_trap.emplace(display_);
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (run_queued_jobs()) {
    const int timeout_ms = round();
    if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)::read(wake_fd_, &count, sizeof(count));
    }
  }
}

bool ServedConnection::run_queued_jobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard guard(lock_);
      if (stopping_) return false;
      if (jobs_.empty()) return true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace kestro::x11
