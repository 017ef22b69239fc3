#pragma once
// The images that pages made, each under a resource handle of the window that made it. Every
// size is bounded, so that a page cannot make the program hold more than the limits allow.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace kestro {

struct ImageLimits {
  std::uint64_t max_pixels = std::uint64_t{1} << 24;          // 4096 x 4096: 64 MiB of RGBA
  std::uint64_t max_encoded_bytes = std::uint64_t{32} << 20;  // an encoded file or byte string
  std::uint64_t max_held_bytes = std::uint64_t{256} << 20;    // all images' pixels together
};

// Checks a width and height against the pixel limit; the error says which bound was broken.
Result<void> check_image_size(std::int64_t width, std::int64_t height, const ImageLimits& limits);

// Safe from any thread.
class ImageStore {
 public:
  explicit ImageStore(ImageLimits limits) : limits_(limits) {}

  // Takes the image for the window; answers its handle, or why it cannot be held.
  Result<std::uint64_t> add(std::string window_label, RgbaImage image);
  // The window's image under the handle; nullptr when it has none.
  std::shared_ptr<const RgbaImage> find(std::uint64_t rid, std::string_view window_label) const;
  bool release(std::uint64_t rid, std::string_view window_label);
  void release_all(std::string_view window_label);

  std::uint64_t held_bytes() const;
  const ImageLimits& limits() const { return limits_; }

 private:
  struct Entry {
    std::string window_label;
    std::shared_ptr<const RgbaImage> image;
  };

  ImageLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> images_;
  std::uint64_t held_bytes_ = 0;
};

std::string byte_size_text(std::uint64_t bytes);

}  // namespace kestro
