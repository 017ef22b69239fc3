#include "shell/services/hand_over_listener.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy; no assertion depends on how fast anything is.
constexpr int kPatienceMs = 10'000;

class HandOverListenerTest : public ::testing::Test {
 protected:
  HandOverListenerTest() {
    char pattern[] = "/tmp/kestro-hand-over.XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/socket";
  }
  ~HandOverListenerTest() override {
    listener_.reset();
    std::filesystem::remove_all(dir_);
  }

  void start(HandOverListenerLimits limits, bool accept = true) {
    auto listening = HandOverListener::listen(
        path_,
        [this, accept](std::string line) {
          std::lock_guard guard(lock_);
          lines_.push_back(std::move(line));
          return accept;
        },
        limits);
    ASSERT_TRUE(listening) << listening.error();
    listener_ = std::move(listening).value();
  }

  int connect_peer() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect_to(fd);
    return fd;
  }

  void connect_to(int fd) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  // What the listener answers before it closes the connection ("" when it only closes).
  static std::string answer_of(int fd) {
    std::string answer;
    char buffer[64];
    pollfd wait{fd, POLLIN, 0};
    while (poll(&wait, 1, kPatienceMs) > 0) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  }

  // Sends everything or stops at the first failure; answers how much went out.
  static std::size_t send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    return sent;
  }

  std::vector<std::string> lines() {
    std::lock_guard guard(lock_);
    return lines_;
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<HandOverListener> listener_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

TEST_F(HandOverListenerTest, HandsOverOneLineAndTellsThePeerWhetherItWasTaken) {
  start({});
  int taken = connect_peer();
  send_all(taken, "{\"args\":[]}\nanything after the line is ignored");
  EXPECT_EQ(answer_of(taken), "ok\n");
  close(taken);

  int ended = connect_peer();  // a peer that ends without a newline still hands over
  send_all(ended, "last");
  shutdown(ended, SHUT_WR);
  EXPECT_EQ(answer_of(ended), "ok\n");
  close(ended);
  EXPECT_EQ(lines(), (std::vector<std::string>{"{\"args\":[]}", "last"}));

  listener_.reset();
  start({}, /*accept=*/false);
  int refused = connect_peer();
  send_all(refused, "not a hand-over\n");
  EXPECT_EQ(answer_of(refused), "");
  close(refused);
}

TEST_F(HandOverListenerTest, AnEndlessLineIsCutOffWhileItIsBeingRead) {
  HandOverListenerLimits limits;
  limits.max_line_bytes = 64 * 1024;
  start(limits);
  int peer = connect_peer();
  const std::string flood(16 * 1024 * 1024, 'x');
  // The listener stops reading and closes once the limit is passed, so the sender cannot get
  // rid of the whole flood: only the limit and what the socket buffers hold goes out.
  const std::size_t sent = send_all(peer, flood);
  EXPECT_LT(sent, flood.size());
  EXPECT_EQ(answer_of(peer), "");
  close(peer);
  EXPECT_TRUE(lines().empty());
}

TEST_F(HandOverListenerTest, IdleOrSlowPeersAreDroppedAndDoNotBlockALaterLaunch) {
  HandOverListenerLimits limits;
  limits.peer_deadline = 300ms;
  limits.max_peers = 2;
  start(limits);
  int idle = connect_peer();
  int slow = connect_peer();
  send_all(slow, "{\"args\":");  // and never the rest
  int later = connect_peer();    // waits for a free place
  send_all(later, "later\n");

  EXPECT_EQ(answer_of(idle), "");
  EXPECT_EQ(answer_of(slow), "");
  EXPECT_EQ(answer_of(later), "ok\n");
  EXPECT_EQ(lines(), std::vector<std::string>{"later"});
  for (int fd : {idle, slow, later}) close(fd);
}

// With every descriptor taken, accepting fails while the connection stays queued; the listener
// must pause instead of trying again at once, and serve the peer once descriptors are free.
TEST_F(HandOverListenerTest, OutOfDescriptorsTheListenerPausesAndRecovers) {
  HandOverListenerLimits limits;
  limits.accept_pause = 50ms;
  limits.longest_accept_pause = 200ms;
  start(limits);
  int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);  // connected once all are taken

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = dup(peer)) >= 0;) filler.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  const auto wakeups_before = listener_->wakeups();
  connect_to(peer);
  send_all(peer, "while full\n");
  std::this_thread::sleep_for(1s);
  const auto wakeups = listener_->wakeups() - wakeups_before;

  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  // Pauses of 50, 100, 200, 200, … ms wake it a handful of times a second, not millions.
  EXPECT_LT(wakeups, 40u);
  EXPECT_EQ(answer_of(peer), "ok\n");
  close(peer);
}

}  // namespace
}  // namespace kestro
