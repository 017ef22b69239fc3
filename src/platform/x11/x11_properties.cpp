#include "platform/x11/x11_properties.hpp"

namespace kestro::x11 {

std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, Atom type,
                                      long max_items) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  int status = XGetWindowProperty(display, window, property, 0, max_items, False, type,
                                  &actual_type, &actual_format, &items, &after, &data);
  if (status == Success && data != nullptr && actual_format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + items);
  }
  if (data != nullptr) XFree(data);
  return values;
}

std::string read_bytes(Display* display, Window window, Atom property, Atom type, long max_longs) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  int status = XGetWindowProperty(display, window, property, 0, max_longs, False, type,
                                  &actual_type, &actual_format, &items, &after, &data);
  if (status == Success && data != nullptr && actual_format == 8) {
    bytes.assign(reinterpret_cast<char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

}  // namespace kestro::x11
