#include "shell/services/offered/image_store.hpp"

#include "shell/resource_ids.hpp"

namespace kestro {

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Result<void> check_image_size(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
  if (width < 1 || height < 1) {
    return make_error("an image needs a width and a height of at least 1, not " +
                      std::to_string(width) + " x " + std::to_string(height));
  }
  // Each side alone is at most the pixel limit, so the product cannot overflow.
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  if (w > limits.max_pixels || h > limits.max_pixels || w * h > limits.max_pixels) {
    return make_error("image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels, at most " + std::to_string(limits.max_pixels) + " pixels");
  }
  return success();
}

Result<std::uint64_t> ImageStore::add(std::string window_label, RgbaImage image) {
  if (auto fits = check_image_size(image.width, image.height, limits_); !fits) {
    return std::move(fits).take_error();
  }
  const std::uint64_t bytes = image.pixels.size();
  if (bytes != std::uint64_t{image.width} * image.height * 4) {
    return make_error("the image's pixels do not match its size");
  }
  std::lock_guard lock(mutex_);
  if (held_bytes_ + bytes > limits_.max_held_bytes) {
    return make_error("too many images held: at most " + byte_size_text(limits_.max_held_bytes) +
                      " of pixels; close images that are no longer needed");
  }
  const std::uint64_t rid = next_resource_id();
  images_.emplace(
      rid, Entry{std::move(window_label), std::make_shared<const RgbaImage>(std::move(image))});
  held_bytes_ += bytes;
  return rid;
}

std::shared_ptr<const RgbaImage> ImageStore::find(std::uint64_t rid,
                                                  std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(rid);
  if (it == images_.end() || it->second.window_label != window_label) return nullptr;
  return it->second.image;
}

bool ImageStore::release(std::uint64_t rid, std::string_view window_label) {
  std::lock_guard lock(mutex_);
  auto it = images_.find(rid);
  if (it == images_.end() || it->second.window_label != window_label) return false;
  held_bytes_ -= it->second.image->pixels.size();
  images_.erase(it);
  return true;
}

void ImageStore::release_all(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  for (auto it = images_.begin(); it != images_.end();) {
    if (it->second.window_label == window_label) {
      held_bytes_ -= it->second.image->pixels.size();
      it = images_.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint64_t ImageStore::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

}  // namespace kestro
