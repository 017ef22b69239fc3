#include "shell/services/hand_over_listener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/posix/errno_text.hpp"
#include "platform/posix/unix_socket.hpp"

namespace kestro {
namespace {

using Clock = std::chrono::steady_clock;

// accept() fails like this while the process or the system is out of descriptors or memory;
// the pending connection stays queued, so asking again at once would only spin.
bool is_resource_shortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == geteuid();
}

struct Peer {
  int fd = -1;
  Clock::time_point deadline;
  std::string received;
};

class SocketListener : public HandOverListener {
 public:
  SocketListener(int listen_fd, int wake_fd, LineHandler handler, HandOverListenerLimits limits)
      : listen_fd_(listen_fd),
        wake_fd_(wake_fd),
        handler_(std::move(handler)),
        limits_(limits),
        pause_(limits.accept_pause) {
    thread_ = std::thread([this] { run(); });
  }

  ~SocketListener() override {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    thread_.join();
    for (Peer& peer : peers_) close(peer.fd);
    close(listen_fd_);
    close(wake_fd_);
  }

  std::uint64_t wakeups() const override { return wakeups_.load(); }

  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

 private:
  void run() {
    std::vector<pollfd> watched;
    while (!stopping_) {
      const Clock::time_point now = Clock::now();
      drop_late_peers(now);
      const bool accepting = now >= paused_until_ && peers_.size() < limits_.max_peers;

      watched.clear();
      watched.push_back({wake_fd_, POLLIN, 0});
      watched.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});  // -1: not watched
      for (const Peer& peer : peers_) watched.push_back({peer.fd, POLLIN, 0});

      if (poll(watched.data(), watched.size(), wait_ms(now)) < 0 && errno != EINTR) return;
      ++wakeups_;
      if (stopping_) return;
      // Peers first: the indexes of `watched` follow `peers_` as it was before this round.
      for (std::size_t i = peers_.size(); i-- > 0;) {
        if (watched[i + 2].revents != 0 && !read_from(peers_[i])) {
          close(peers_[i].fd);
          peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if ((watched[1].revents & POLLIN) != 0) accept_waiting();
    }
  }

  // Until the next peer's deadline or the end of an accept pause; no timer: wait for events.
  int wait_ms(Clock::time_point now) const {
    Clock::time_point until = Clock::time_point::max();
    for (const Peer& peer : peers_) until = std::min(until, peer.deadline);
    if (now < paused_until_) until = std::min(until, paused_until_);
    if (until == Clock::time_point::max()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  }

  void drop_late_peers(Clock::time_point now) {
    std::erase_if(peers_, [now](Peer& peer) {
      if (now < peer.deadline) return false;
      close(peer.fd);
      return true;
    });
  }

  void accept_waiting() {
    while (peers_.size() < limits_.max_peers) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (is_resource_shortage(errno)) {
          paused_until_ = Clock::now() + pause_;
          pause_ = std::min(pause_ * 2, limits_.longest_accept_pause);
        }
        return;  // EAGAIN: nothing more waiting; anything else: the peer is gone
      }
      pause_ = limits_.accept_pause;
      if (!is_same_user(fd)) {
        close(fd);
        continue;
      }
      peers_.push_back(Peer{fd, Clock::now() + limits_.peer_deadline, {}});
    }
  }

  // Reads what the peer has sent; answers false when the peer is done with (served or dropped).
  bool read_from(Peer& peer) {
    char buffer[16 * 1024];
    for (;;) {
      // Never more than one byte past the limit, so an endless line costs no more than that.
      const std::size_t room = limits_.max_line_bytes + 1 - peer.received.size();
      ssize_t n = recv(peer.fd, buffer, std::min(room, sizeof buffer), 0);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      if (n == 0) return deliver(peer, peer.received);  // the peer ended without a newline
      const std::size_t before = peer.received.size();
      peer.received.append(buffer, static_cast<std::size_t>(n));
      const auto newline = peer.received.find('\n', before);
      if (newline != std::string::npos) return deliver(peer, peer.received.substr(0, newline));
      if (peer.received.size() > limits_.max_line_bytes) return false;
    }
  }

  bool deliver(Peer& peer, std::string line) {
    if (line.empty() || line.size() > limits_.max_line_bytes) return false;
    if (handler_(std::move(line))) {
      [[maybe_unused]] ssize_t n = send(peer.fd, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return false;
  }

  const int listen_fd_;
  const int wake_fd_;
  LineHandler handler_;
  const HandOverListenerLimits limits_;
  std::chrono::milliseconds pause_;
  Clock::time_point paused_until_{};
  std::vector<Peer> peers_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> wakeups_{0};
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<HandOverListener>> HandOverListener::listen(const std::string& socket_path,
                                                                   LineHandler handler,
                                                                   HandOverListenerLimits limits) {
  auto listening = listen_on_unix_socket(socket_path, 0600);
  if (!listening) return std::move(listening).take_error();
  int fd = listening.value();
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    std::string text = errno_text("eventfd");
    close(fd);
    return make_error(text);
  }
  return std::unique_ptr<HandOverListener>(
      std::make_unique<SocketListener>(fd, wake, std::move(handler), limits));
}

}  // namespace kestro
