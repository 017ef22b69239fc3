#pragma once
// A batch of key events cut into the steps a person would type: each step ends with a key's
// release, so a run of Shift+Left becomes [Shift down, Left down, Left up], [Left down, Left up],
// ..., [Shift up]. Adapters that hand a run to a program key by key send it in these steps.

#include <cstddef>
#include <span>
#include <vector>

#include "platform/desktop.hpp"

namespace kestro {

inline std::vector<std::span<const KeyEvent>> key_steps(std::span<const KeyEvent> batch) {
  std::vector<std::span<const KeyEvent>> steps;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if ((batch[i].flags & kKeyUp) == 0) continue;
    steps.push_back(batch.subspan(begin, i + 1 - begin));
    begin = i + 1;
  }
  if (begin < batch.size()) steps.push_back(batch.subspan(begin));
  return steps;
}

}  // namespace kestro
