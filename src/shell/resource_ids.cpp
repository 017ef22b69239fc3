#include "shell/resource_ids.hpp"

#include <atomic>

namespace kestro {

std::uint64_t next_resource_id() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

}  // namespace kestro
