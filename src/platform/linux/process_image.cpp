#include "platform/linux/process_image.hpp"

#include <unistd.h>

#include <array>
#include <fstream>

namespace kestro {

std::string linux_process_image_path(ProcessId process) {
  if (process == 0) return "";
  std::string base = "/proc/" + std::to_string(process);
  std::array<char, 4096> target{};
  ssize_t length = readlink((base + "/exe").c_str(), target.data(), target.size() - 1);
  if (length > 0) {
    std::string path(target.data(), static_cast<std::size_t>(length));
    // A binary replaced by an upgrade while running reads "/usr/bin/x (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
  }
  std::ifstream comm(base + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace kestro
