// One instance per user: the first launch holds a lock file and listens on a Unix socket in a
// private directory under $XDG_RUNTIME_DIR; a later launch finds the lock taken, hands its
// arguments and working directory over through the socket and ends before any window exists.
// The lock dies with its process, so a killed instance never blocks the next start; its stale
// socket is replaced.

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/posix/errno_text.hpp"
#include "platform/posix/private_folders.hpp"
#include "shell/services/hand_over_listener.hpp"
#include "shell/services/hand_over_message.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

// How long a later launch keeps trying to reach an instance that holds the lock but may not
// be listening yet, and how long it waits for the acknowledgement.
constexpr auto kConnectPatience = std::chrono::seconds(3);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
constexpr int kAckWaitMs = 5000;

// Where the per-user directory goes: $XDG_RUNTIME_DIR when it is a folder of this user, as the
// XDG rules require of it. A session that points it at a shared place (/tmp) or at another
// account's folder (su keeps it) would let whichever account comes first take the program's name
// there, and every other account's start would fail; GLib's own fallback for an unset one, the
// user's cache folder, is used instead.
Result<std::string> runtime_base() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
      return std::string(runtime);
    }
  }
  std::string cache = g_get_user_cache_dir();
  if (auto made = make_private_folders(cache); !made) return std::move(made).take_error();
  return cache;
}

// The per-user directory for the lock and the socket, created with mode 0700; an existing one
// must be a real directory of this user (its mode is narrowed to 0700).
Result<std::string> private_runtime_dir(const std::string& identifier) {
  auto base = runtime_base();
  if (!base) return base;
  std::string dir = base.value() + "/" + identifier;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(errno_text("mkdir " + dir));
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return make_error(errno_text("stat " + dir));
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    return make_error(dir + " is not a directory of this user");
  }
  if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return make_error(errno_text("chmod " + dir));
  }
  return dir;
}

// A socket's address holds at most 107 bytes of path, and a runtime directory deep in a long
// home (where $XDG_RUNTIME_DIR is unset it falls back to ~/.cache) needs more, and the program
// would not start at all. Such a socket is reached through the directory's open descriptor.
std::string reachable_socket_path(const std::string& dir, int dir_fd, const std::string& name) {
  std::string path = dir + "/" + name;
  if (path.size() < sizeof sockaddr_un{}.sun_path || dir_fd < 0) return path;
  return "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
}

Result<void> fill_address(sockaddr_un& address, const std::string& path) {
  if (path.size() >= sizeof address.sun_path) return make_error("socket path too long: " + path);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return success();
}

// A later launch: send the hand-over and wait (bounded) for the running instance to take it.
Result<void> hand_over_to_running(const std::string& socket_path, const HandOver& hand_over) {
  sockaddr_un address{};
  if (auto filled = fill_address(address, socket_path); !filled) return filled;
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  int fd = -1;
  for (;;) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return make_error(errno_text("socket"));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      return make_error("Kestro is already running but does not answer on " + socket_path);
    }
    std::this_thread::sleep_for(kConnectRetry);
  }
  const std::string message = encode_hand_over(hand_over);
  std::size_t sent = 0;
  while (sent < message.size()) {
    ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return make_error(errno_text("hand-over"));
    }
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  // The acknowledgement only tells that the instance took it; once sent, the message is there
  // for it even if it answers late.
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, kAckWaitMs) > 0) {
    char ack[8];
    [[maybe_unused]] ssize_t n = recv(fd, ack, sizeof ack, 0);
  }
  close(fd);
  return success();
}

class SingleInstanceService : public ShellService {
 public:
  SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> launch_args)
      : callback_(std::move(callback)), launch_args_(std::move(launch_args)) {}

  ~SingleInstanceService() override {
    listener_.reset();  // its thread ends before the lock goes
    if (lock_fd_ >= 0) close(lock_fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
  }

  std::string_view name() const override { return "single_instance"; }

  Result<void> initialise(AppHandle& app) override {
    const std::string& identifier = app.context().config.identity.identifier;
    auto dir = private_runtime_dir(identifier);
    if (!dir) return std::move(dir).take_error();
    const std::string lock_path = dir.value() + "/" + identifier + "-sim";
    dir_fd_ = open(dir.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string socket_path =
        reachable_socket_path(dir.value(), dir_fd_, identifier + "-siw");

    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return make_error(errno_text("open " + lock_path));
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return listen_on(app, socket_path);
    if (errno != EWOULDBLOCK) return make_error(errno_text("lock " + lock_path));

    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (auto handed = hand_over_to_running(socket_path, HandOver{launch_args_, cwd}); !handed) {
      return handed;
    }
    app.request_app_exit(0);
    return success();
  }

  // The pages have no operations of this service.
  void call(PageCall& call, const UrlScope& /*scope*/) override {
    call.reply.fail(call.name + " is not an operation of the single-instance service");
  }
  std::vector<std::string_view> operations() const override { return {}; }

 private:
  // The listener's thread reads and checks each hand-over (only this user's processes reach
  // it: the directory keeps others out and the listener checks the peer's user too); the
  // callback runs on the UI thread.
  Result<void> listen_on(AppHandle& app, const std::string& socket_path) {
    AppHandle* handle = &app;
    SecondInstanceCallback callback = callback_;
    auto listener = HandOverListener::listen(socket_path, [handle, callback](std::string line) {
      auto hand_over = decode_hand_over(line);
      if (!hand_over) return false;
      handle->run_on_ui_thread([handle, callback, taken = std::move(hand_over).value()] {
        if (callback) callback(*handle, taken.args, taken.working_dir);
      });
      return true;
    });
    if (!listener) return std::move(listener).take_error();
    listener_ = std::move(listener).value();
    return success();
  }

  SecondInstanceCallback callback_;
  std::vector<std::string> launch_args_;
  int lock_fd_ = -1;  // held for the life of the process
  int dir_fd_ = -1;   // the runtime directory, for a socket path too long to write out
  std::unique_ptr<HandOverListener> listener_;
};

}  // namespace

std::unique_ptr<ShellService> make_single_instance_service(SecondInstanceCallback callback,
                                                           std::vector<std::string> launch_args) {
  return std::make_unique<SingleInstanceService>(std::move(callback), std::move(launch_args));
}

}  // namespace kestro
