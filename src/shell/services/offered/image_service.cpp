// The pages' image service: images made from encoded bytes, from a file or from RGBA bytes, held
// as resources of the calling window until resources.close (or the page is replaced). Decoding
// runs on the task runtime; every size is bounded before memory is taken for it.

#include <atomic>
#include <optional>

#include "core/base64.hpp"
#include "core/json_args.hpp"
#include "platform/posix/files.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/offered/image_store.hpp"
#include "shell/services/offered/offered_services.hpp"

namespace kestro {
namespace {

// Decodes waiting or running at once; each may hold an encoded file and its pixels.
constexpr int kMaxDecodes = 4;

// How many bytes a padded Base64 text carries; nothing when it cannot be Base64.
std::optional<std::uint64_t> base64_length(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::uint64_t bytes = text.size() / 4 * 3;
  if (text.ends_with("==")) return bytes - 2;
  if (text.ends_with("=")) return bytes - 1;
  return bytes;
}

class ImageService : public ShellService, public ResourceHolder {
 public:
  ImageService(ImageDecoder decoder, std::shared_ptr<ImageStore> store)
      : decoder_(std::move(decoder)), shared_store_(std::move(store)), store_(*shared_store_) {}
  std::string_view name() const override { return "image"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    return store_.release(rid, window_label);
  }
  void page_replaced(std::string_view window_label) override { store_.release_all(window_label); }

  // The operations: the table below names them.
  void from_bytes(PageCall& call, const ArgReader& args) {
    auto text = args.text("bytes");
    if (!text) return call.reply.fail(text.error());
    // Base64 is 4/3 of the bytes it carries: refuse before decoding a text that is too long.
    if (text.value().size() / 4 * 3 > store_.limits().max_encoded_bytes) {
      return call.reply.fail(too_long_text("the encoded image", store_.limits().max_encoded_bytes));
    }
    auto bytes = base64_decode(text.value());
    if (!bytes)
      return call.reply.fail("invalid args `bytes` for command `image.from_bytes`: not Base64");
    decode(call, [bytes = std::move(*bytes)]() -> Result<std::string> { return bytes; });
  }

  void from_path(PageCall& call, const ArgReader& args) {
    auto path = args.text("path");
    if (!path) return call.reply.fail(path.error());
    const std::uint64_t limit = store_.limits().max_encoded_bytes;
    decode(call,
           [path = std::move(path).value(), limit] { return read_regular_file(path, limit); });
  }

  void rgba(PageCall& call, const ArgReader& args) {
    if (auto image = held(call, args)) {
      call.reply.ok(base64_encode(std::string_view(
          reinterpret_cast<const char*>(image->pixels.data()), image->pixels.size())));
    }
  }

  void size(PageCall& call, const ArgReader& args) {
    if (auto image = held(call, args)) {
      call.reply.ok(Json{{"width", image->width}, {"height", image->height}});
    }
  }

  void from_rgba(PageCall& call, const ArgReader& args) {
    auto width = args.i64("width");
    if (!width) return call.reply.fail(width.error());
    auto height = args.i64("height");
    if (!height) return call.reply.fail(height.error());
    if (auto fits = check_image_size(width.value(), height.value(), store_.limits()); !fits) {
      return call.reply.fail(fits.error());
    }
    auto text = args.text("rgba");
    if (!text) return call.reply.fail(text.error());
    const auto expected = static_cast<std::uint64_t>(width.value() * height.value() * 4);
    // The length is known from the text: a wrong one is refused before anything is decoded.
    if (auto carried = base64_length(text.value()); carried && *carried != expected) {
      return call.reply.fail(wrong_length_text(width.value(), height.value(), *carried));
    }
    auto bytes = base64_decode(text.value());
    if (!bytes) return call.reply.fail("invalid args `rgba` for command `image.new`: not Base64");
    if (bytes->size() != expected) {
      return call.reply.fail(wrong_length_text(width.value(), height.value(), bytes->size()));
    }
    RgbaImage image{static_cast<std::uint32_t>(width.value()),
                    static_cast<std::uint32_t>(height.value()),
                    std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
    answer_added(call, store_.add(call.window_label, std::move(image)));
  }

 private:
  static std::string too_long_text(const std::string& what, std::uint64_t limit) {
    return what + " is too long: at most " + byte_size_text(limit);
  }

  // The page's image named by "rid"; nullptr, the call answered, when there is none.
  std::shared_ptr<const RgbaImage> held(PageCall& call, const ArgReader& args) {
    auto rid = args.u64("rid");
    if (!rid) {
      call.reply.fail(rid.error());
      return nullptr;
    }
    auto image = store_.find(rid.value(), call.window_label);
    if (!image) call.reply.fail("resource id " + std::to_string(rid.value()) + " is invalid");
    return image;
  }

  static std::string wrong_length_text(std::int64_t width, std::int64_t height, std::uint64_t got) {
    return "the RGBA bytes of a " + std::to_string(width) + " x " + std::to_string(height) +
           " image are " + std::to_string(width * height * 4) +
           " bytes (width * height * 4), not " + std::to_string(got);
  }

  static void answer_added(PageCall& call, Result<std::uint64_t> added) {
    if (!added) return call.reply.fail(added.error());
    call.reply.ok(added.value());
  }

  // Reads the encoded bytes and decodes them on the task runtime, then holds the image.
  void decode(PageCall& call, std::function<Result<std::string>()> encoded) {
    if (decodes_.fetch_add(1) >= kMaxDecodes) {
      decodes_.fetch_sub(1);
      return call.reply.fail("too many images are being read at once: at most " +
                             std::to_string(kMaxDecodes));
    }
    auto reply = std::make_shared<CommandReply>(std::move(call.reply));
    call.app->spawn_async_task(
        [this, encoded = std::move(encoded), reply, label = call.window_label] {
          auto added = [&]() -> Result<std::uint64_t> {
            auto bytes = encoded();
            if (!bytes) return std::move(bytes).take_error();
            auto image = decoder_(bytes.value(), store_.limits().max_pixels);
            if (!image) return std::move(image).take_error();
            return store_.add(label, std::move(image).value());
          }();
          decodes_.fetch_sub(1);
          if (!added) return reply->fail(added.error());
          reply->ok(added.value());
        });
  }

  ImageDecoder decoder_;
  std::shared_ptr<ImageStore> shared_store_;
  ImageStore& store_;
  std::atomic<int> decodes_{0};
};

using ImageOperation =
    ServiceOperation<void (ImageService::*)(PageCall& call, const ArgReader& args)>;
constexpr ImageOperation kImageOperations[] = {
    {"image.new", &ImageService::from_rgba},       {"image.from_bytes", &ImageService::from_bytes},
    {"image.from_path", &ImageService::from_path}, {"image.rgba", &ImageService::rgba},
    {"image.size", &ImageService::size},
};

void ImageService::call(PageCall& call, const UrlScope& /*scope*/) {
  ArgReader args(call.name, call.args);
  if (auto* run = find_operation(kImageOperations, call.name)) return (this->**run)(call, args);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> ImageService::operations() const {
  return operation_names(kImageOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_image_service(ImageDecoder decoder,
                                                 std::shared_ptr<ImageStore> store) {
  return std::make_unique<ImageService>(std::move(decoder), std::move(store));
}

}  // namespace kestro
