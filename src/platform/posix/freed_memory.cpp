#include "platform/posix/freed_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "platform/posix/own_environment.hpp"

namespace kestro {
namespace {

// Left alone, the allocator raises its trim threshold to twice the largest mapped block freed so
// far, and the web process, after its pages' first paint, keeps about 5 MB of freed memory for
// the rest of the day (measured here). Set explicitly, the thresholds stay put: freed memory
// above 128 KiB at the top of the heap goes back to the system. Blocks up to 4 MiB still come
// from the heap, so a page call carrying a long selection (a few MB copied a few times) does
// not map and unmap each copy: with the allocator's own 128 KiB for that, a 1 MiB call takes
// 15 % longer.
constexpr int kTrimThresholdBytes = 128 * 1024;
constexpr int kMapThresholdBytes = 4 * 1024 * 1024;

void set_allocator_threshold(const char* variable, int option, int bytes) {
  if (std::getenv(variable) == nullptr) mallopt(option, bytes);
  set_own_environment(variable, std::to_string(bytes).c_str());
}

}  // namespace

void return_freed_memory_promptly() {
  set_allocator_threshold("MALLOC_TRIM_THRESHOLD_", M_TRIM_THRESHOLD, kTrimThresholdBytes);
  set_allocator_threshold("MALLOC_MMAP_THRESHOLD_", M_MMAP_THRESHOLD, kMapThresholdBytes);
}

}  // namespace kestro
