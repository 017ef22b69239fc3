#include "manifest/manifest.hpp"
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestro {
namespace {

// ---- Windows ----------------------------------------------------------------------------------

struct ExpectedWindow {
  const char* label;
  const char* page;
  const char* title;
  double width, height;
  std::optional<double> min_width, min_height;
  bool visible, focus, transparent, decorations, always_on_top, skip_taskbar, shadow;
  bool resizable_maximizable_minimizable;
};

const ExpectedWindow kExpectedWindows[] = {
    {"main", "index.html", "Kestro", 1120, 760, 900, 620,  //
     true, true, false, true, false, false, true, true},
    {"overlay", "overlay.html", "Kestro Status", 280, 96, std::nullopt, std::nullopt,  //
     false, false, true, false, true, true, false, false},
    {"review", "review.html", "Kestro Review", 420, 220, std::nullopt, std::nullopt,  //
     false, false, true, false, true, true, false, false},
};

TEST(WindowDefinitions, AreCreatedInOrderWithTheirValues) {
  const std::vector<WindowDefinition> windows = window_definitions();
  ASSERT_EQ(windows.size(), std::size(kExpectedWindows));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowDefinition& w = windows[i];
    const ExpectedWindow& e = kExpectedWindows[i];
    SCOPED_TRACE(e.label);
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(w.page, e.page);
    EXPECT_EQ(w.title, e.title);
    EXPECT_EQ(w.width, e.width);
    EXPECT_EQ(w.height, e.height);
    EXPECT_EQ(w.min_width, e.min_width);
    EXPECT_EQ(w.min_height, e.min_height);
    EXPECT_EQ(w.visible, e.visible);
    EXPECT_EQ(w.focus, e.focus);
    EXPECT_EQ(w.transparent, e.transparent);
    EXPECT_EQ(w.decorations, e.decorations);
    EXPECT_EQ(w.always_on_top, e.always_on_top);
    EXPECT_EQ(w.skip_taskbar, e.skip_taskbar);
    EXPECT_EQ(w.shadow, e.shadow);
    EXPECT_EQ(w.resizable, e.resizable_maximizable_minimizable);
    EXPECT_EQ(w.maximizable, e.resizable_maximizable_minimizable);
    EXPECT_EQ(w.minimizable, e.resizable_maximizable_minimizable);
    EXPECT_TRUE(w.closable);
    EXPECT_TRUE(w.focusable);
    EXPECT_TRUE(w.create);
    EXPECT_TRUE(w.file_drop);
  }
}

// Fields the table does not mention must stay at the shell's defaults: a stray position or
// fullscreen flag would misplace a floating window on some desktops.
TEST(WindowDefinitions, LeaveUnlistedFieldsAtTheirDefaults) {
  const WindowDefinition defaults;
  for (const WindowDefinition& w : window_definitions()) {
    SCOPED_TRACE(w.label);
    EXPECT_EQ(w.max_width, defaults.max_width);
    EXPECT_EQ(w.max_height, defaults.max_height);
    EXPECT_EQ(w.x, defaults.x);
    EXPECT_EQ(w.y, defaults.y);
    EXPECT_EQ(w.center, defaults.center);
    EXPECT_EQ(w.fullscreen, defaults.fullscreen);
    EXPECT_EQ(w.maximized, defaults.maximized);
    EXPECT_EQ(w.always_on_bottom, defaults.always_on_bottom);
    EXPECT_EQ(w.visible_on_all_workspaces, defaults.visible_on_all_workspaces);
    EXPECT_EQ(w.content_protected, defaults.content_protected);
  }
}

// ---- The assembled context --------------------------------------------------------------------

TEST(BuildManifest, AssemblesTheConfigurationAroundTheGivenAssets) {
  const EmbeddedAssetTable assets(nullptr, 0);
  for (auto build : {&build_manifest, &build_manifest_shim}) {
    const AppContext context = build(assets);
    EXPECT_EQ(context.assets, &assets);

    EXPECT_EQ(context.config.identity.product_name, "Kestro");
    EXPECT_EQ(context.config.identity.version, "0.3.1");
    EXPECT_EQ(context.config.identity.identifier, "id.kestro.desktop");
    ASSERT_EQ(context.config.windows.size(), 3u);
    EXPECT_EQ(context.config.windows[0].label, "main");
    EXPECT_EQ(context.config.updater, updater_settings());
    EXPECT_EQ(context.config.content_security_policy, std::nullopt);

    EXPECT_EQ(context.program.name, "Kestro");
    EXPECT_EQ(context.program.version, "0.3.1");
    EXPECT_EQ(context.program.authors, "Kestro");
    EXPECT_EQ(context.program.description,
              "Kestro \xE2\x80\x94 instant AI translate/refine hotkey utility for Linux");
    EXPECT_EQ(context.program.package_name, "kestro");

    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width, 32u);
    EXPECT_EQ(context.permissions.allowed.size(), permission_list().allowed.size());
  }
}

// The program reports one version everywhere: in the identity the updater compares against, and
// in the program information shown to the user.
TEST(BuildManifest, IdentityAndProgramInfoAgreeOnTheVersion) {
  EXPECT_EQ(app_identity().version, program_info().version);
  EXPECT_EQ(app_identity().product_name, program_info().name);
}

// ---- Updater ----------------------------------------------------------------------------------

std::string source_file(const char* relative) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / relative, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The key line of manifest/updater.pub, as a packager passes it to KESTRO_UPDATE_PUBKEY.
std::string project_key_line() {
  const std::string file = source_file("../../manifest/updater.pub");
  const std::size_t first = file.find('\n');
  return file.substr(first + 1, file.find('\n', first + 1) - first - 1);
}

// A build gets an endpoint and a key only with both; with either missing it never checks.
TEST(UpdaterSettings, AnEndpointAndAKeyOnlyWhenBothAreConfigured) {
  const std::string key = project_key_line();
  ASSERT_EQ(key.size(), 56u);
  const struct {
    std::string host;
    std::string key;
    Json endpoints;
    bool has_key;
  } cases[] = {
      {"", "", Json::array(), false},
      {"updates.example.org", "", Json::array(), false},
      {"", key, Json::array(), false},
      {"updates.example.org", key,
       Json::array({"https://updates.example.org/downloads/latest.json"}), true},
      {"updates.example.org:8443", key,
       Json::array({"https://updates.example.org:8443/downloads/latest.json"}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " / " + c.key);
    const Json settings = updater_settings_for(c.host, c.key);
    std::vector<std::string> keys;
    for (const auto& item : settings.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "linux", "pubkey"}));
    EXPECT_EQ(settings["endpoints"], c.endpoints);
    EXPECT_EQ(settings["pubkey"].get<std::string>().size(), c.has_key ? 152u : 0u);
    EXPECT_EQ(settings["linux"], (Json{{"installMode", "in-place"}}));
  }
}

// A malformed key would only show when the first update fails to verify in the field, so the
// text built from the key line is checked to be the complete minisign public-key file.
TEST(UpdaterSettings, PublicKeyIsAMinisignEd25519KeyFile) {
  const std::optional<std::string> file = base64_decode(
      updater_settings_for("updates.example.org", project_key_line())["pubkey"].get<std::string>());
  ASSERT_TRUE(file.has_value());

  const std::string kCommentPrefix = "untrusted comment: minisign public key ";
  const std::size_t first_newline = file->find('\n');
  ASSERT_NE(first_newline, std::string::npos);
  const std::string comment = file->substr(0, first_newline);
  const std::string key_line = file->substr(first_newline + 1);
  ASSERT_TRUE(comment.starts_with(kCommentPrefix)) << comment;
  ASSERT_TRUE(key_line.ends_with("\n"));
  ASSERT_EQ(key_line.find('\n'), key_line.size() - 1) << "more than two lines";

  const std::string key_id_hex = comment.substr(kCommentPrefix.size());
  ASSERT_EQ(key_id_hex.size(), 16u);
  ASSERT_EQ(key_id_hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key_id_hex;

  const std::optional<std::string> key = base64_decode(key_line.substr(0, key_line.size() - 1));
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 42u);  // algorithm, key id, Ed25519 public key
  EXPECT_EQ(key->substr(0, 2), "Ed");

  // minisign prints the key id as a little-endian 64-bit number.
  std::uint64_t key_id = 0;
  for (int i = 9; i >= 2; --i) key_id = (key_id << 8) | static_cast<unsigned char>((*key)[i]);
  EXPECT_EQ(key_id, std::stoull(key_id_hex, nullptr, 16));
}

// What the program trusts, built from the key line alone, is the very file minisign wrote.
TEST(UpdaterSettings, TheKeyBuiltFromItsLineIsTheKeyFileMinisignWrote) {
  const std::optional<std::string> built = base64_decode(
      updater_settings_for("updates.example.org", project_key_line())["pubkey"].get<std::string>());
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built, source_file("../../manifest/updater.pub"));
}

// ---- Default window icon ----------------------------------------------------------------------

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "rgba(" << int{p.r} << "," << int{p.g} << "," << int{p.b} << "," << int{p.a} << ")";
}

Rgba pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

constexpr Rgba kOlive{0x27, 0x3E, 0x06, 0xFF};
constexpr Rgba kMark{0xF5, 0xF4, 0xF0, 0xFF};

struct IconCase {
  int requested;
  std::uint32_t side;
};

class DefaultIcon : public testing::TestWithParam<IconCase> {};

TEST_P(DefaultIcon, IsAnOliveRoundedSquareWithALightMark) {
  const auto [requested, side] = GetParam();
  const std::optional<RgbaImage> icon = default_app_icon(requested);
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, side);
  ASSERT_EQ(icon->height, side);
  ASSERT_EQ(icon->pixels.size(), std::size_t{4} * side * side);

  const std::uint32_t last = side - 1;
  const std::uint32_t middle = side / 2;
  for (auto [x, y] : {std::pair{0u, 0u}, {last, 0u}, {0u, last}, {last, last}}) {
    EXPECT_EQ(pixel_at(*icon, x, y).a, 0) << "corner " << x << "," << y;
  }
  for (auto [x, y] : {std::pair{middle, 0u}, {middle, last}, {0u, middle}, {last, middle}}) {
    EXPECT_EQ(pixel_at(*icon, x, y), kOlive) << "edge " << x << "," << y;
  }

  std::size_t mark_pixels = 0;
  std::size_t partly_covered = 0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const Rgba p = pixel_at(*icon, x, y);
      if (p == kMark) ++mark_pixels;
      if (p.a > 0 && p.a < 255) ++partly_covered;
    }
  }
  EXPECT_GT(mark_pixels, 0u) << "no mark drawn";
  EXPECT_GT(partly_covered, 0u) << "corners are not anti-aliased";
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultIcon,
                         testing::Values(IconCase{0, 32}, IconCase{-5, 32}, IconCase{16, 16},
                                         IconCase{48, 48}, IconCase{256, 256}));

TEST(DefaultIconLimits, RefusesSizesNoDesktopAsksFor) {
  EXPECT_TRUE(default_app_icon(kMaxDefaultIconSize).has_value());
  EXPECT_FALSE(default_app_icon(kMaxDefaultIconSize + 1).has_value());
}

}  // namespace
}  // namespace kestro
