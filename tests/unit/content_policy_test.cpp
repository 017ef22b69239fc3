#include "shell/content_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace kestro {
namespace {

TEST(ContentPolicy, FindsTheInlineScriptsOfAPageExactlyAsWritten) {
  const std::string page =
      "<!doctype html><head>"
      "<script type=\"module\" crossorigin src=\"/assets/main-1.js\"></script>"
      "<SCRIPT>window.a = 1;\n</SCRIPT>"
      "<script data-note=\"no src here\" type='x' >  b() </script >"
      "<script\nsrc=/assets/x.js></script>"
      "<scripts>not a script</scripts>"
      "<style>p{}</style></head>";
  const auto scripts = inline_scripts(page);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "window.a = 1;\n");
  EXPECT_EQ(scripts[1], "  b() ");
  EXPECT_TRUE(inline_scripts("<html><body>no scripts</body></html>").empty());
}

// directive -> its sources, as a browser reads the policy.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::istringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name, word, sources;
    words >> name;
    while (words >> word) sources += (sources.empty() ? "" : " ") + word;
    out[name] = sources;
  }
  return out;
}

TEST(ContentPolicy, OnlyOurOriginAndHashedInlineScriptsMayRun) {
  auto policy = directives(content_security_policy({"abc=", "def="}));
  EXPECT_EQ(policy["script-src"], "'self' 'sha256-abc=' 'sha256-def='");
  EXPECT_EQ(directives(content_security_policy({}))["script-src"], "'self'");
  EXPECT_EQ(policy["default-src"], "'self'");
  EXPECT_EQ(policy["connect-src"], "'self' data: blob:")
      << "providers are reached through the bridge only";
  EXPECT_EQ(policy["object-src"], "'none'");
  EXPECT_EQ(policy["base-uri"], "'none'");
  // No directive lets anything come from another server.
  for (const auto& [name, sources] : policy) {
    for (const char* remote : {"http:", "https:", "*", "unsafe-eval"}) {
      EXPECT_EQ(sources.find(remote), std::string::npos) << name << ": " << sources;
    }
  }
}

}  // namespace
}  // namespace kestro
