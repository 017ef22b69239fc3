// The embedded front end: the lookup and decompression of the asset table, and the generated
// table checked against the Vite output it was made from.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  const int done = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_EQ(done, BROTLI_TRUE);
  out.resize(size);
  return out;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------------------------
// The table itself, over a small hand-made set of entries.

class HandMadeTable : public ::testing::Test {
 protected:
  struct File {
    std::string path;
    std::string content;
  };

  // Sorted by byte: "/\xc3\xa9" (é) sorts after "/z" only when bytes compare unsigned.
  const std::vector<File> files_{
      {"/a", "first"},
      {"/assets/app-12345678.js", "console.log('app');"},
      {"/assets/app-12345678.js.map", "{}"},
      {"/empty.txt", ""},
      {"/index.html", "<!doctype html><title>t</title>"},
      {"/z", "last ascii"},
      {"/\xc3\xa9t\xc3\xa9.txt", "non-ascii name"},
  };

  void SetUp() override {
    compressed_.reserve(files_.size());
    for (const File& f : files_) {
      compressed_.push_back(brotli(f.content));
      entries_.push_back(
          {f.path, compressed_.back().data(), compressed_.back().size(), f.content.size()});
    }
  }

  EmbeddedAssetTable table() const { return {entries_.data(), entries_.size()}; }

  std::vector<std::vector<std::uint8_t>> compressed_;
  std::vector<EmbeddedAsset> entries_;
};

TEST_F(HandMadeTable, FindsEveryStoredPathIncludingBothEnds) {
  for (const File& f : files_) {
    const EmbeddedAsset* found = table().find(f.path);
    ASSERT_NE(found, nullptr) << f.path;
    EXPECT_EQ(found->path, f.path);
  }
}

TEST_F(HandMadeTable, FindsOnlyExactPaths) {
  using namespace std::literals;
  const std::string_view misses[] = {
      ""sv,                         // nothing
      "/"sv,                        // before every entry
      "/A"sv,                       // letter case differs
      "/INDEX.HTML"sv,              // letter case differs
      "/index.htm"sv,               // a prefix of a stored path
      "/index.html/"sv,             // a stored path with more after it
      "/a\0"sv,                     // an embedded NUL is a byte like any other
      "/assets/app-12345678"sv,     // between entries
      "index.html"sv,               // without the leading slash
      "/zz"sv,                      // after the last ascii entry, before the non-ascii one
      "/\xc3\xa9t\xc3\xa9.txt2"sv,  // after the last entry
  };
  for (const std::string_view miss : misses) {
    EXPECT_EQ(table().find(miss), nullptr) << '"' << miss << '"';
  }
}

TEST_F(HandMadeTable, ReadsEveryFileBackExactly) {
  for (const File& f : files_) {
    const auto bytes = table().read(f.path);
    ASSERT_TRUE(bytes.has_value()) << f.path;
    EXPECT_EQ(as_text(*bytes), f.content) << f.path;
  }
  EXPECT_FALSE(table().read("/missing").has_value());
}

TEST_F(HandMadeTable, RefusesDamagedStreamsAndWrongSizes) {
  EmbeddedAsset& index = entries_[4];
  ASSERT_EQ(index.path, "/index.html");
  const EmbeddedAsset intact = index;

  struct Case {
    const char* what;
    void (*damage)(EmbeddedAsset&, std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"recorded size too large",
       [](EmbeddedAsset& a, std::vector<std::uint8_t>&) { a.original_size += 1; }},
      {"recorded size too small",
       [](EmbeddedAsset& a, std::vector<std::uint8_t>&) { a.original_size -= 1; }},
      {"stream cut short",
       [](EmbeddedAsset& a, std::vector<std::uint8_t>&) { a.compressed_size -= 1; }},
      {"stream empty", [](EmbeddedAsset& a, std::vector<std::uint8_t>&) { a.compressed_size = 0; }},
      {"stream garbage",
       [](EmbeddedAsset&, std::vector<std::uint8_t>& bytes) {
         std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xff});
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = compressed_[4];
    index = intact;
    index.compressed = bytes.data();
    c.damage(index, bytes);
    EXPECT_FALSE(table().read("/index.html").has_value()) << c.what;
  }
}

TEST(ContentType, FollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-1a2b3c4d.js", "text/javascript; charset=utf-8"},
      {"/assets/worker-1a2b3c4d.mjs", "text/javascript; charset=utf-8"},
      {"/assets/main-1a2b3c4d.css", "text/css; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/assets/logo-1a2b3c4d.svg", "image/svg+xml"},
      {"/assets/logo-1a2b3c4d.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/inter-1a2b3c4d.woff2", "font/woff2"},
      {"/assets/inter-1a2b3c4d.woff", "font/woff"},
      {"/assets/inter-1a2b3c4d.ttf", "font/ttf"},
      {"/assets/core-1a2b3c4d.wasm", "application/wasm"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      // Only the last extension counts, and only in the last path segment.
      {"/assets/main-1a2b3c4d.js.map", "application/octet-stream"},
      {"/assets.css/readme", "application/octet-stream"},
      {"/.css", "application/octet-stream"},
      {"/notes.txt", "application/octet-stream"},
      {"/index.", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// ---------------------------------------------------------------------------------------------
// The table generated from the front end, against the Vite output directory it was made from.

const fs::path kWebDist = KESTRO_WEB_DIST;

std::string read_disk_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kWebDist)) {
    if (entry.is_regular_file()) {
      files.emplace("/" + entry.path().lexically_relative(kWebDist).generic_string(), entry.path());
    }
  }
  return files;
}

std::string served(std::string_view path) {
  const auto bytes = embedded_asset_table().read(path);
  return bytes ? as_text(*bytes) : std::string();
}

TEST(GeneratedTable, IsSortedWithoutDuplicates) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table.at(i - 1).path, table.at(i).path) << "at " << i;
  }
}

TEST(GeneratedTable, ServesEveryBuiltFileByteForByteAndNothingElse) {
  const auto files = dist_files();
  ASSERT_FALSE(files.empty()) << "no build output in " << kWebDist;
  const EmbeddedAssetTable& table = embedded_asset_table();
  EXPECT_EQ(table.size(), files.size());
  for (const auto& [path, source] : files) {
    const auto bytes = table.read(path);
    ASSERT_TRUE(bytes.has_value()) << path << " is not served";
    EXPECT_TRUE(as_text(*bytes) == read_disk_file(source)) << path << " differs from the build";
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(files.count(std::string(table.at(i).path))) << table.at(i).path << " not built";
  }
}

TEST(GeneratedTable, FindsPathsOnlyAsWritten) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  ASSERT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.find("/Index.html"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  EXPECT_EQ(table.find("/missing.html"), nullptr);
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.find("/"), nullptr);
}

// Everything but the pages is a hashed file under /assets/, so the shell may cache it forever.
const std::regex kHashedAsset(R"(/assets/([A-Za-z0-9_.-]+)-[A-Za-z0-9_-]{8}\.([a-z0-9]+))");

TEST(GeneratedTable, KeepsPagesAtTheTopAndHashesEverythingElse) {
  const std::set<std::string> pages{"/index.html", "/overlay.html", "/review.html"};
  const EmbeddedAssetTable& table = embedded_asset_table();
  std::set<std::string> pages_found;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string path(table.at(i).path);
    if (pages.count(path)) {
      pages_found.insert(path);
    } else {
      EXPECT_TRUE(std::regex_match(path, kHashedAsset)) << path;
    }
  }
  EXPECT_EQ(pages_found, pages);
}

// A built page, taken apart enough to check what it loads.
struct Page {
  std::string html;
  std::string body;                      // between <body> and </body>, trimmed
  std::set<std::string> scripts;         // chunk names of <script type="module">
  std::set<std::string> preloads;        // chunk names of <link rel="modulepreload">
  std::set<std::string> stylesheets;     // chunk names of <link rel="stylesheet">
  std::set<std::string> font_preloads;   // URLs of <link rel="preload" as="font">
  std::vector<std::string> loader_tags;  // the tags behind the four sets above
};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string chunk_name(const std::string& url) {
  std::smatch match;
  if (!std::regex_match(url, match, kHashedAsset)) return "unhashed:" + url;
  return match[1].str() + "." + match[2].str();
}

Page parse_page(std::string_view path) {
  Page page;
  page.html = served(path);
  const auto body_open = page.html.find("<body>");
  const auto body_close = page.html.find("</body>");
  if (body_open != std::string::npos && body_close != std::string::npos) {
    page.body =
        trimmed(std::string_view(page.html).substr(body_open + 6, body_close - body_open - 6));
  }

  const std::regex tag(R"(<(script|link)\b([^>]*)>)");
  const std::regex attribute(R"re(([a-z-]+)(?:="([^"]*)")?)re");
  for (auto it = std::sregex_iterator(page.html.begin(), page.html.end(), tag);
       it != std::sregex_iterator(); ++it) {
    std::map<std::string, std::string> attrs;
    const std::string attr_text = (*it)[2].str();
    for (auto a = std::sregex_iterator(attr_text.begin(), attr_text.end(), attribute);
         a != std::sregex_iterator(); ++a) {
      attrs[(*a)[1].str()] = (*a)[2].str();
    }
    std::set<std::string>* kind = nullptr;
    std::string url;
    if ((*it)[1] == "script" && attrs["type"] == "module") {
      kind = &page.scripts;
      url = attrs["src"];
    } else if (attrs["rel"] == "modulepreload") {
      kind = &page.preloads;
      url = attrs["href"];
    } else if (attrs["rel"] == "stylesheet") {
      kind = &page.stylesheets;
      url = attrs["href"];
    } else if (attrs["rel"] == "preload" && attrs["as"] == "font") {
      page.font_preloads.insert(attrs["href"]);
      page.loader_tags.push_back((*it)[0].str());
      continue;
    }
    if (kind == nullptr) continue;
    kind->insert(chunk_name(url));
    page.loader_tags.push_back((*it)[0].str());
  }
  return page;
}

// Every asset a page loads, following the scripts' static imports through the chunks.
std::set<std::string> everything_loaded_by(const Page& page) {
  const std::regex reference(R"((?:/assets/|\./)([A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(?:js|css)))");
  std::set<std::string> loaded;
  std::vector<std::string> pending;
  auto collect = [&](const std::string& text) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
         it != std::sregex_iterator(); ++it) {
      const std::string url = "/assets/" + (*it)[1].str();
      if (loaded.insert(url).second) pending.push_back(url);
    }
  };
  collect(page.html);
  while (!pending.empty()) {
    const std::string url = pending.back();
    pending.pop_back();
    if (url.ends_with(".js")) collect(served(url));
  }
  std::set<std::string> names;
  for (const std::string& url : loaded) names.insert(chunk_name(url));
  return names;
}

struct PageExpectation {
  const char* path;
  const char* title;
  const char* root_id;
  std::set<std::string> scripts;
  std::set<std::string> preloads;
  std::set<std::string> stylesheets;
  std::vector<std::string> never_loaded;
  // What the inline <style> must and must not say; no <style> at all when both are empty.
  std::vector<std::string> inline_css;
  std::vector<std::string> not_inline_css;
};

// Names the page in failure messages instead of dumping the struct's bytes.
void PrintTo(const PageExpectation& page, std::ostream* out) {
  *out << page.path;
}

class BuiltPage : public ::testing::TestWithParam<PageExpectation> {};

TEST_P(BuiltPage, HasItsDocumentShape) {
  const PageExpectation& want = GetParam();
  const Page page = parse_page(want.path);
  ASSERT_FALSE(page.html.empty()) << want.path << " is not served";
  EXPECT_TRUE(page.html.starts_with("<!doctype html>") || page.html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.html.find("<meta charset=\"UTF-8\""), std::string::npos);
  EXPECT_NE(
      page.html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\""),
      std::string::npos);
  EXPECT_NE(page.html.find(std::string("<title>") + want.title + "</title>"), std::string::npos);
  EXPECT_EQ(page.body, std::string("<div id=\"") + want.root_id + "\"></div>");
}

TEST_P(BuiltPage, LoadsExactlyItsChunks) {
  const PageExpectation& want = GetParam();
  const Page page = parse_page(want.path);
  EXPECT_EQ(page.scripts, want.scripts);
  EXPECT_EQ(page.preloads, want.preloads);
  EXPECT_EQ(page.stylesheets, want.stylesheets);
  // Modules are fetched in CORS mode; a preload without the same mode is fetched twice.
  for (const std::string& tag : page.loader_tags) {
    EXPECT_NE(tag.find(" crossorigin"), std::string::npos) << tag;
    EXPECT_EQ(tag.find("use-credentials"), std::string::npos) << tag;
  }
  const std::set<std::string> loaded = everything_loaded_by(page);
  for (const std::string& chunk : want.never_loaded) {
    EXPECT_FALSE(loaded.count(chunk)) << want.path << " loads " << chunk;
  }
}

// The overlay and review windows are transparent: their styles must be in place before the
// first paint, not after a stylesheet arrives.
TEST_P(BuiltPage, StylesItsWindowBeforeAnythingLoads) {
  const PageExpectation& want = GetParam();
  const Page page = parse_page(want.path);
  const auto style = page.html.find("<style>");
  if (want.inline_css.empty()) {
    EXPECT_EQ(style, std::string::npos);
    return;
  }
  ASSERT_NE(style, std::string::npos);
  EXPECT_LT(style, page.html.find("<script"));
  EXPECT_LT(style, page.html.find("<link"));
  const std::string css = page.html.substr(style, page.html.find("</style>") - style);
  for (const std::string& declaration : want.inline_css) {
    EXPECT_NE(css.find(declaration), std::string::npos) << declaration;
  }
  for (const std::string& declaration : want.not_inline_css) {
    EXPECT_EQ(css.find(declaration), std::string::npos) << declaration;
  }
}

// The main page preloads the faces of its first frame so that they arrive while its scripts run:
// each must be a face its own stylesheet declares (anything else is fetched for nothing, or twice
// under another name), and the small pages preload none.
TEST(MainPage, PreloadsOnlyFacesItsStylesheetDeclares) {
  const Page main = parse_page("/index.html");
  ASSERT_EQ(main.stylesheets.size(), 1u);
  std::string stylesheet_url;
  for (const std::string& tag : main.loader_tags) {
    std::smatch match;
    if (std::regex_search(tag, match, std::regex(R"re(rel="stylesheet"[^>]*href="([^"]+)")re"))) {
      stylesheet_url = match[1].str();
    }
  }
  const std::string stylesheet = served(stylesheet_url);
  ASSERT_FALSE(stylesheet.empty()) << stylesheet_url;
  EXPECT_FALSE(main.font_preloads.empty());
  for (const std::string& font : main.font_preloads) {
    EXPECT_TRUE(font.ends_with(".woff2")) << font;
    EXPECT_NE(stylesheet.find("url(" + font + ")"), std::string::npos) << font;
    EXPECT_FALSE(served(font).empty()) << font;
  }
  EXPECT_TRUE(parse_page("/overlay.html").font_preloads.empty());
  EXPECT_TRUE(parse_page("/review.html").font_preloads.empty());
}

const std::vector<std::string> kTransparentWindowCss{"*{box-sizing:border-box}",
                                                     "margin:0",
                                                     "padding:0",
                                                     "width:100%",
                                                     "overflow:hidden",
                                                     "background:transparent",
                                                     "-webkit-font-smoothing:antialiased"};

std::vector<std::string> with(std::vector<std::string> base, std::vector<std::string> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BuiltPage,
    ::testing::Values(PageExpectation{"/index.html",
                                      "Kestro",
                                      "root",
                                      {"main.js"},
                                      // The lucide glyph factory is shared with the overlay.
                                      {"theme.js", "store.js", "createLucideIcon.js"},
                                      {"main.css"},
                                      {"overlay.js", "review.js", "tokens.css"},
                                      {},
                                      {}},
                      PageExpectation{
                          "/overlay.html",
                          "Kestro Status",
                          "overlay-root",
                          {"overlay.js"},
                          // The glyph factory and the one glyph it shares with the main page.
                          {"theme.js", "createLucideIcon.js", "x.js"},
                          {"overlay.css", "tokens.css"},
                          {"store.js", "main.css", "main.js", "review.js", "review.css"},
                          with(kTransparentWindowCss,
                               {"html,body,#overlay-root{", "height:100%", "user-select:none",
                                "-webkit-user-select:none", "cursor:default"}),
                          {"height:auto"}},
                      PageExpectation{"/review.html",
                                      "Kestro Review",
                                      "review-root",
                                      {"review.js"},
                                      {"theme.js", "store.js"},
                                      {"review.css", "tokens.css"},
                                      {"main.css", "main.js", "overlay.js", "overlay.css"},
                                      with(kTransparentWindowCss,
                                           {"html,body,#review-root{", "html,body{height:auto}"}),
                                      {"height:100%"}}),
    [](const ::testing::TestParamInfo<PageExpectation>& page) {
      const std::string name = page.param.path + 1;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace kestro
