#include "core/log_line.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace kestro {

void log_line(std::string_view area, std::string_view message) {
  // Lines come from the UI thread, tasks and helper threads; one lock keeps them whole.
  static std::mutex lock;
  std::string line;
  line.reserve(area.size() + message.size() + 11);
  line.append("[Kestro ").append(area).append("] ").append(message).push_back('\n');
  std::lock_guard guard(lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace kestro
