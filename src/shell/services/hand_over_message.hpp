#pragma once
// What a later launch sends the running instance: one line of JSON with its arguments and
// working directory.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kestro {

struct HandOver {
  std::vector<std::string> args;
  std::string working_dir;
};

// {"args": [...], "cwd": "..."} and a newline; bytes that are not UTF-8 become U+FFFD.
std::string encode_hand_over(const HandOver& hand_over);

// Refuses anything but that shape.
Result<HandOver> decode_hand_over(std::string_view line);

}  // namespace kestro
