#include "platform/linux/pseudo_terminal.hpp"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

namespace kestro {
namespace {

// A program with more descriptors than this is looked at only this far: the master is opened
// early in a terminal's life, so it sits among the first.
constexpr int kDescriptorsLooked = 4096;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool is_pseudo_terminal_master(std::string_view link_target) {
  // The multiplexer device, through the devpts instance's own node on some systems.
  return link_target == "/dev/ptmx" || link_target == "/dev/pts/ptmx";
}

bool linux_process_holds_pseudo_terminal(ProcessId process) {
  if (process == 0) return false;
  std::string folder = "/proc/" + std::to_string(process) + "/fd";
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return false;
  std::array<char, 64> target{};
  int looked = 0;
  while (dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    if (++looked > kDescriptorsLooked) break;
    ssize_t length = readlinkat(dirfd(dir.get()), entry->d_name, target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) continue;
    if (is_pseudo_terminal_master(
            std::string_view(target.data(), static_cast<std::size_t>(length))))
      return true;
  }
  return false;
}

}  // namespace kestro
