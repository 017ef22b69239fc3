#include "platform/linux/helper_processes.hpp"

#include <dirent.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <string>

#include "platform/linux/process_image.hpp"

namespace kestro {
namespace {

// A system with more processes than this is looked at only this far.
constexpr int kProcessesLooked = 65536;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool all_digits(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

// "PID (comm) state PPID ...": the command name may hold spaces and parentheses, so the fields
// are counted from its last closing parenthesis.
ProcessId parent_in_proc_stat(std::string_view stat) {
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(close + 1);
  // " S 1234 ..."
  std::size_t at = rest.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  at = rest.find(' ', at);  // past the state
  if (at == std::string_view::npos) return 0;
  at = rest.find_first_not_of(' ', at);
  if (at == std::string_view::npos) return 0;
  ProcessId parent = 0;
  auto [end, error] = std::from_chars(rest.data() + at, rest.data() + rest.size(), parent);
  return error == std::errc() ? parent : 0;
}

bool linux_process_runs_helpers(ProcessId process) {
  if (process == 0) return false;
  std::string image = linux_process_image_path(process);
  if (image.empty() || image.front() != '/') return false;  // only a command name: cannot tell
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return false;
  int looked = 0;
  while (dirent* entry = readdir(proc.get())) {
    if (!all_digits(entry->d_name)) continue;
    if (++looked > kProcessesLooked) break;
    std::ifstream stat_file(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    std::getline(stat_file, stat);
    if (parent_in_proc_stat(stat) != process) continue;
    ProcessId child = 0;
    std::string_view name(entry->d_name);
    std::from_chars(name.data(), name.data() + name.size(), child);
    if (linux_process_image_path(child) == image) return true;
  }
  return false;
}

}  // namespace kestro
