#include "platform/posix/processes.hpp"

#include "platform/posix/own_environment.hpp"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kestro {
namespace {

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string read_program_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

const std::string& program_path() {
  static const std::string path = read_program_path();
  return path;
}

Result<void> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return make_error("no program to start");
  std::vector<char*> args = c_argv(argv);
  const std::vector<std::string> environment = child_environment();
  std::vector<char*> env = c_argv(environment);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data());
  if (failed != 0) return make_error("cannot start " + argv.front() + ": " + std::strerror(failed));
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until we end; it has started all the same.
  }
  return success();
}

Error replace_process(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args = c_argv(argv);
  // The new program makes its own settings again, and knows them for its own.
  const std::vector<std::string> environment = child_environment();
  std::vector<char*> env = c_argv(environment);
  execve(path.c_str(), args.data(), env.data());
  return make_error("cannot start " + path + " again: " + std::strerror(errno));
}

std::string machine_architecture() {
  struct utsname names {};
  if (uname(&names) != 0) return "unknown";
  return names.machine;
}

}  // namespace kestro
