#include "platform/posix/own_environment.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace kestro {
namespace {

std::mutex own_lock;
std::vector<std::string> own_names;

}  // namespace

void set_own_environment(const char* name, const char* value) {
  std::lock_guard guard(own_lock);
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) == 0) own_names.emplace_back(name);
}

std::vector<std::string> child_environment() {
  std::lock_guard guard(own_lock);
  std::vector<std::string> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool own = false;
    for (const std::string& set : own_names) own = own || set == name;
    if (!own) kept.emplace_back(text);
  }
  return kept;
}

}  // namespace kestro
