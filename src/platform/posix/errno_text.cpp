#include "platform/posix/errno_text.hpp"

#include <cerrno>
#include <cstring>

namespace kestro {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace kestro
