#include "platform/posix/unix_socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/errno_text.hpp"

namespace kestro {

Result<int> listen_on_unix_socket(const std::string& socket_path, std::optional<mode_t> mode) {
  sockaddr_un address{};
  if (socket_path.size() >= sizeof address.sun_path) {
    return make_error("socket path too long: " + socket_path);
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(errno_text("socket"));
  unlink(socket_path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (mode && chmod(socket_path.c_str(), *mode) != 0) || listen(fd, 16) != 0) {
    std::string text = errno_text("cannot listen on " + socket_path);
    close(fd);
    return make_error(text);
  }
  return fd;
}

}  // namespace kestro
