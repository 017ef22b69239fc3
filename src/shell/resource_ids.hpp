#pragma once
// Handles that services give the pages (an HTTP request, a found update) come from one counter,
// so a handle names one thing across every service and resources.close can find its owner.

#include <cstdint>
#include <string_view>

namespace kestro {

// Never 0, never repeated while the program runs.
std::uint64_t next_resource_id();

// A service that hands out handles. A handle belongs to the window that got it.
class ResourceHolder {
 public:
  virtual ~ResourceHolder() = default;
  // Lets go of the handle and whatever work it still has running; false when this service
  // holds no such handle for that window.
  virtual bool release_resource(std::uint64_t rid, std::string_view window_label) = 0;
};

}  // namespace kestro
