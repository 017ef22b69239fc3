// The pages' image service and its decoder: images from RGBA bytes, PNG and JPEG bytes and files,
// held per window until closed, and hostile sizes refused before memory is taken for them.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "core/base64.hpp"
#include "manifest/manifest.hpp"
#include "platform/linux/pixbuf_decoder.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/png_image.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    image.pixels.insert(image.pixels.end(),
                        {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i), 0x80,
                         static_cast<std::uint8_t>(255 - i)});
  }
  return image;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string png_of(const RgbaImage& image) {
  return as_text(encode_png(image).value());
}

std::string jpeg_of(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x20a0e0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "100",
                                        nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// A PNG whose header claims a size; its data is one empty block, never reached when refused.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
    const std::string body = type + data;
    out += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    return out;
  };
  std::string header;
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(value >> shift);
  }
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

TEST(PixbufDecoder, ReadsPngAndJpeg) {
  const RgbaImage original = gradient(5, 3);
  auto png = decode_png_or_jpeg(png_of(original), 1000);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png.value().width, 5u);
  EXPECT_EQ(png.value().height, 3u);
  EXPECT_EQ(png.value().pixels, original.pixels);  // straight alpha, no padding

  auto jpeg = decode_png_or_jpeg(jpeg_of(9, 4), 1000);
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(jpeg.value().width, 9u);
  EXPECT_EQ(jpeg.value().pixels.size(), 9u * 4 * 4);
  EXPECT_EQ(jpeg.value().pixels[3], 0xff);  // no alpha in JPEG: opaque
  EXPECT_NEAR(jpeg.value().pixels[2], 0xe0, 4);
}

TEST(PixbufDecoder, RefusesWhatItShouldNotRead) {
  const std::string png = png_of(gradient(4, 4));
  struct Case {
    std::string name;
    std::string bytes;
    std::string error_start;
  };
  const std::vector<Case> cases{
      {"huge claimed size", png_claiming(100000, 100000),
       "image too large: 100000 x 100000 pixels, at most 1000 pixels"},
      {"just over the limit", png_claiming(1001, 1), "image too large: 1001 x 1 pixels"},
      {"truncated", png.substr(0, png.size() / 2), "cannot decode the png image: "},
      {"empty", "", "unsupported image format: only PNG and JPEG are read"},
      {"GIF", "GIF89a\x01\x00\x01\x00", "unsupported image format"},
      {"SVG", "<svg xmlns='http://www.w3.org/2000/svg'/>", "unsupported image format"},
      {"JPEG start only", std::string("\xff\xd8\xff\xe0", 4), "cannot decode the jpeg image: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_png_or_jpeg(c.bytes, 1000);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().rfind(c.error_start, 0), 0u) << decoded.error();
  }
}

class ImageServiceTest : public ::testing::Test {
 protected:
  ImageServiceTest() : permissions(permission_list()), dispatcher(permissions, nullptr) {
    services.push_back(make_image_service(
        decode_png_or_jpeg,
        std::make_shared<ImageStore>(ImageLimits{
            .max_pixels = 64, .max_encoded_bytes = 4096, .max_held_bytes = 64 * 4 * 2})));
    services.push_back(make_resources_service([this] {
      return std::vector<ResourceHolder*>{dynamic_cast<ResourceHolder*>(services[0].get())};
    }));
    for (auto& s : services) dispatcher.add_service(*s);
    dir = fs::temp_directory_path() / ("kestro-image-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  ~ImageServiceTest() override { fs::remove_all(dir); }

  CapturedAnswer invoke(const std::string& cmd, const Json& args,
                        const std::string& label = "main") {
    CapturedAnswer answer;
    dispatcher.dispatch_message(dump_json(Json{{"cmd", cmd}, {"args", args}}), app,
                                CallOrigin{label, true}, capture_answer(answer));
    app.run_tasks();
    return answer;
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  FakeApp app;
  PermissionList permissions;
  CallDispatcher dispatcher;
  std::vector<std::unique_ptr<ShellService>> services;
  fs::path dir;
};

TEST_F(ImageServiceTest, EveryWayOfMakingAnImageReadsBackTheSamePixels) {
  const RgbaImage original = gradient(4, 2);
  const std::string rgba = base64_encode(as_text(original.pixels));
  const std::vector<std::pair<std::string, Json>> makers{
      {"image.new", {{"rgba", rgba}, {"width", 4}, {"height", 2}}},
      {"image.from_bytes", {{"bytes", base64_encode(png_of(original))}}},
      {"image.from_path", {{"path", write_file("ü image.png", png_of(original))}}},
  };
  for (const auto& [op, args] : makers) {
    SCOPED_TRACE(op);
    auto made = invoke(op, args);
    ASSERT_EQ(made.count, 1);
    ASSERT_TRUE(made.ok()) << made.error();
    const Json rid = made.value();
    EXPECT_EQ(invoke("image.size", {{"rid", rid}}).value(), (Json{{"width", 4}, {"height", 2}}));
    EXPECT_EQ(invoke("image.rgba", {{"rid", rid}}).value(), rgba);
    EXPECT_TRUE(invoke("resources.close", {{"rid", rid}}).ok());
    EXPECT_EQ(invoke("image.size", {{"rid", rid}}).error(),
              "resource id " + rid.dump() + " is invalid");
  }
}

TEST_F(ImageServiceTest, ImagesBelongToTheWindowThatMadeThem) {
  const Json args{{"rgba", base64_encode(std::string(4, '\x01'))}, {"width", 1}, {"height", 1}};
  const Json rid = invoke("image.new", args, "overlay").value();
  EXPECT_FALSE(invoke("image.rgba", {{"rid", rid}}, "main").ok());
  EXPECT_FALSE(invoke("resources.close", {{"rid", rid}}, "main").ok());
  EXPECT_TRUE(invoke("image.size", {{"rid", rid}}, "overlay").ok());

  services[0]->page_replaced("overlay");
  EXPECT_FALSE(invoke("image.size", {{"rid", rid}}, "overlay").ok());
}

TEST_F(ImageServiceTest, BadInputAnswersAnErrorText) {
  const std::string eight_pixels = base64_encode(std::string(32, '\x7f'));
  struct Case {
    std::string name;
    std::string op;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {"bytes short of the size",
       "image.new",
       {{"rgba", eight_pixels}, {"width", 3}, {"height", 3}},
       "the RGBA bytes of a 3 x 3 image are 36 bytes (width * height * 4), not 32"},
      {"bytes beyond the size",
       "image.new",
       {{"rgba", eight_pixels}, {"width", 1}, {"height", 1}},
       "the RGBA bytes of a 1 x 1 image are 4 bytes (width * height * 4), not 32"},
      {"zero width",
       "image.new",
       {{"rgba", ""}, {"width", 0}, {"height", 5}},
       "an image needs a width and a height of at least 1, not 0 x 5"},
      {"negative height",
       "image.new",
       {{"rgba", ""}, {"width", 2}, {"height", -2}},
       "an image needs a width and a height of at least 1, not 2 x -2"},
      {"overflowing size",
       "image.new",
       {{"rgba", ""}, {"width", 4294967296LL}, {"height", 4294967296LL}},
       "image too large: 4294967296 x 4294967296 pixels, at most 64 pixels"},
      {"over the pixel limit",
       "image.new",
       {{"rgba", ""}, {"width", 65}, {"height", 1}},
       "image too large: 65 x 1 pixels, at most 64 pixels"},
      {"not Base64",
       "image.new",
       {{"rgba", "!!!!!!=="}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.new`: not Base64"},
      {"width not a number",
       "image.new",
       {{"rgba", ""}, {"width", "4"}, {"height", 1}},
       "invalid args `width` for command `image.new`: expected a signed 64-bit integer, found a "
       "string"},
      {"encoded bytes too long",
       "image.from_bytes",
       {{"bytes", std::string(8000, 'A')}},
       "the encoded image is too long: at most 4096 bytes"},
      {"encoded image over the pixel limit",
       "image.from_bytes",
       {{"bytes", base64_encode(png_claiming(100000, 100000))}},
       "image too large: 100000 x 100000 pixels, at most 64 pixels"},
      {"not an image",
       "image.from_bytes",
       {{"bytes", base64_encode("hello")}},
       "unsupported image format: only PNG and JPEG are read"},
      {"missing file",
       "image.from_path",
       {{"path", (dir / "none.png").string()}},
       "cannot open " + (dir / "none.png").string() + ": No such file or directory"},
      {"a folder",
       "image.from_path",
       {{"path", dir.string()}},
       "not a regular file: " + dir.string()},
      {"a device", "image.from_path", {{"path", "/dev/zero"}}, "not a regular file: /dev/zero"},
      {"file too large",
       "image.from_path",
       {{"path", write_file("big.png", std::string(5000, 'x'))}},
       "file too large: " + (dir / "big.png").string() + " has 5000 bytes, at most 4096 are read"},
      {"rid not a number",
       "image.rgba",
       {{"rid", "1"}},
       "invalid args `rid` for command `image.rgba`: expected an unsigned 64-bit integer, found a "
       "string"},
      {"unknown rid", "image.size", {{"rid", 987654321}}, "resource id 987654321 is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = invoke(c.op, c.args);
    EXPECT_EQ(answer.count, 1);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
  }
}

TEST_F(ImageServiceTest, HeldPixelsAreBoundedUntilImagesAreClosed) {
  const Json full{{"rgba", base64_encode(std::string(64 * 4, '\0'))}, {"width", 8}, {"height", 8}};
  const Json first = invoke("image.new", full).value();
  ASSERT_TRUE(invoke("image.new", full).ok());
  EXPECT_EQ(
      invoke("image.new", full).error(),
      "too many images held: at most 512 bytes of pixels; close images that are no longer needed");
  ASSERT_TRUE(invoke("resources.close", {{"rid", first}}).ok());
  EXPECT_TRUE(invoke("image.new", full).ok());
}

}  // namespace
}  // namespace kestro
