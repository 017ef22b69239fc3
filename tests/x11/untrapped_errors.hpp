#pragma once

#include <atomic>

namespace kestro::testing {

// X errors that reached the handler installed before the traps': no trap took them.
extern std::atomic<int> untrapped_errors;

}  // namespace kestro::testing
