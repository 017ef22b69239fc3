#pragma once
// The last replacement the paste engine made, kept so that it can be undone. One record for the
// whole process, behind its own lock, never saved.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.hpp"

namespace kestro {

struct StashedReplace {
  std::string replaced;       // the text the paste replaced, as the caller passed it
  std::string inserted;       // the text that was pasted
  std::string mode;           // the request mode that produced it
  std::uint64_t time_ms = 0;  // monotonic, taken after the paste
  std::string combo;          // the paste combination actually used
  WindowHandle hwnd = 0;
};

class UndoStash {
 public:
  // Puts a record in place of whatever was there.
  void put(StashedReplace record);
  // Takes the record out; the stash is empty afterwards.
  std::optional<StashedReplace> take();

 private:
  std::mutex lock_;
  std::optional<StashedReplace> record_;
};

UndoStash& undo_stash();

}  // namespace kestro
