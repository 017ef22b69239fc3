#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/manifest.hpp"

namespace kestro {
namespace {

// ---- Matching primitives ----------------------------------------------------------------------

struct WildcardCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(WildcardMatch, MatchesWholeStringsWithStarsOnly) {
  const WildcardCase cases[] = {
      {"*", "", true},
      {"*", "main", true},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "x", false},
      {"over*", "overlay", true},
      {"*lay", "overlay", true},
      {"o*l*y", "overlay", true},
      {"o*z*y", "overlay", false},
      {"a*b", "aXbXb", true},  // needs backtracking past the first "b"
      {"a*b", "aXbXc", false},
      {"**", "anything", true},
      {"?", "x", false},  // "?" is an ordinary character
      {"https://*/*", "https://a.b:8080/x/y", true},
      {"MAIN", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(ServiceOf, IsThePartBeforeTheFirstDot) {
  EXPECT_EQ(service_of("http.fetch"), "http");
  EXPECT_EQ(service_of("global_shortcut.register"), "global_shortcut");
  EXPECT_EQ(service_of("a.b.c"), "a");
  EXPECT_EQ(service_of("nodot"), "nodot");
  EXPECT_EQ(service_of(""), "");
}

// ---- URL scopes -------------------------------------------------------------------------------

const UrlScope kWeb{{{"https://*/*"}, {"http://*/*"}}, {}};

struct UrlCase {
  const char* url;
  bool allowed;
};

TEST(ScopeAllows, WebScopeAdmitsHttpAndHttpsOnly) {
  const UrlCase cases[] = {
      {"https://api.example.com/v1/chat/completions", true},
      {"http://example.org/", true},
      {"http://127.0.0.1:11434/v1/chat/completions", true},
      {"http://[::1]:8080/x", true},
      {"https://example.com/search?q=a/b#frag", true},
      {"https://user:secret@example.com/", true},
      {"HTTPS://Example.COM/Path", true},
      {"https://example.com", true},      // no path counts as "/"
      {"https://example.com?q=1", true},  // nor before a query
      {"https://example.com#top", true},
      {"file:///etc/passwd", false},
      {"ftp://x/", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"", false},
      {"https:/x", false},  // no authority: not a web address
      {"https:x", false},
      {"https:///evil.com/", false},  // empty host
      {"https://:443/", false},
      {"https://", false},
      {"//example.com/", false},  // no scheme
      {"example.com", false},
      {":https://x/", false},
      {"1http://x/", false},
      {"https://evil.com\\@good.com/", false},  // read differently by different parsers
      {"https://exa mple.com/", false},
      {"https://example.com/\t", false},
      {"ws://example.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope_allows(kWeb, c.url), c.allowed) << c.url;
  }
}

TEST(ScopeAllows, DenyWinsOverAllow) {
  const UrlScope scope{{{"https://*/*"}}, {{"https://blocked.example/*"}, {"*://*.internal/*"}}};
  const UrlCase cases[] = {
      {"https://open.example/x", true},
      {"https://blocked.example/x", false},
      {"https://BLOCKED.example/x", false},  // the host is lower-cased before the deny match
      {"https://blocked.example", false},    // and the missing "/" is supplied
      {"https://db.internal/", false},
      // The user part does not make the host: this goes to good.example, not blocked.example.
      {"https://blocked.example@good.example/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope_allows(scope, c.url), c.allowed) << c.url;
  }
}

TEST(ScopeAllows, PathKeepsItsCaseAndEmptyScopeAdmitsNothing) {
  const UrlScope scope{{{"https://example.com/api/*"}}, {}};
  EXPECT_TRUE(scope_allows(scope, "https://EXAMPLE.com/api/x"));
  EXPECT_FALSE(scope_allows(scope, "https://example.com/API/x"));
  EXPECT_FALSE(scope_allows(UrlScope{}, "https://example.com/"));
}

TEST(ScopeAllows, OpaqueSchemesMatchTheirWholeText) {
  const UrlScope scope{{{"mailto:*"}, {"tel:*"}}, {}};
  EXPECT_TRUE(scope_allows(scope, "mailto:team@kestro.dev"));
  EXPECT_TRUE(scope_allows(scope, "MAILTO:team@kestro.dev"));
  EXPECT_TRUE(scope_allows(scope, "tel:+4930123456"));
  EXPECT_FALSE(scope_allows(scope, "sms:+4930123456"));
}

// ---- The check, on small lists ----------------------------------------------------------------

const std::string kRefusal = "Command demo.op not allowed by ACL";

PermissionEntry entry(bool own_pages_only, std::vector<std::string> windows,
                      std::optional<int> scope = std::nullopt) {
  PermissionEntry e;
  e.own_pages_only = own_pages_only;
  e.window_patterns = std::move(windows);
  e.scope = scope;
  return e;
}

TEST(PermissionCheck, RefusesDeniedUnknownAndUnmatchedCalls) {
  PermissionList list;
  list.allowed["demo.op"] = {entry(true, {"main", "over*"})};
  list.allowed["demo.gone"] = {};

  struct Case {
    const char* operation;
    const char* window;
    bool own_page;
    const char* refusal;  // nullptr: admitted
  } const cases[] = {
      {"demo.op", "main", true, nullptr},
      {"demo.op", "overlay", true, nullptr},
      {"demo.op", "review", true, "Command demo.op not allowed by ACL"},
      {"demo.op", "main", false, "Command demo.op not allowed by ACL"},
      {"demo.other", "main", true, "Command demo.other not allowed by ACL"},
      {"demo.gone", "main", true, "Command demo.gone not allowed by ACL"},
      {"", "main", true, "Command  not allowed by ACL"},
  };
  for (const auto& c : cases) {
    const Result<UrlScope> result = permission_check(list, c.operation, {c.window, c.own_page});
    SCOPED_TRACE(std::string(c.operation) + " from " + c.window);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.refusal);
    }
  }
}

TEST(PermissionCheck, DeniedWinsOverAnAllowedEntry) {
  PermissionList list;
  list.allowed["demo.op"] = {entry(true, {"*"})};
  list.denied.insert("demo.op");
  const Result<UrlScope> result = permission_check(list, "demo.op", {"main", true});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kRefusal);
}

TEST(PermissionCheck, RemoteEntriesApplyOnlyToRemotePages) {
  PermissionList list;
  list.allowed["demo.op"] = {entry(false, {"*"}, 1), entry(true, {"*"}, 2)};
  list.scopes[1] = UrlScope{{{"https://remote/*"}}, {}};
  list.scopes[2] = UrlScope{{{"https://local/*"}}, {}};

  const Result<UrlScope> remote = permission_check(list, "demo.op", {"main", false});
  ASSERT_TRUE(remote.ok());
  ASSERT_EQ(remote.value().allow.size(), 1u);
  EXPECT_EQ(remote.value().allow[0].url, "https://remote/*");

  const Result<UrlScope> own = permission_check(list, "demo.op", {"main", true});
  ASSERT_TRUE(own.ok());
  ASSERT_EQ(own.value().allow.size(), 1u);
  EXPECT_EQ(own.value().allow[0].url, "https://local/*");
}

TEST(PermissionCheck, MergesTheScopesOfMatchingEntriesAndTheService) {
  PermissionList list;
  list.allowed["demo.op"] = {entry(true, {"*"}), entry(true, {"main"}, 1),
                             entry(true, {"overlay"}, 2)};
  list.scopes[1] = UrlScope{{{"https://a/*"}}, {{"https://a/private/*"}}};
  list.scopes[2] = UrlScope{{{"https://b/*"}}, {}};
  list.service_scopes["demo"] = UrlScope{{{"mailto:*"}}, {{"https://a/admin/*"}}};
  list.service_scopes["other"] = UrlScope{{{"https://other/*"}}, {}};

  const Result<UrlScope> result = permission_check(list, "demo.op", {"main", true});
  ASSERT_TRUE(result.ok()) << result.error();
  const UrlScope& scope = result.value();
  EXPECT_TRUE(scope_allows(scope, "https://a/x"));
  EXPECT_TRUE(scope_allows(scope, "mailto:x@y"));
  EXPECT_FALSE(scope_allows(scope, "https://a/private/x"));  // entry deny
  EXPECT_FALSE(scope_allows(scope, "https://a/admin/x"));    // service deny
  EXPECT_FALSE(scope_allows(scope, "https://b/x"));          // entry for another window
  EXPECT_FALSE(scope_allows(scope, "https://other/x"));      // another service's scope
}

TEST(PermissionCheck, RefusesAnEntryWhoseScopeIsMissing) {
  PermissionList list;
  list.allowed["demo.op"] = {entry(true, {"*"}, 7)};
  const Result<UrlScope> result = permission_check(list, "demo.op", {"main", true});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kRefusal);
}

// ---- The list the program ships -------------------------------------------------------------

class ShippedPermissions : public testing::Test {
 protected:
  const PermissionList list = permission_list();

  Result<UrlScope> check(std::string_view operation, std::string_view window = "main",
                         bool own_page = true) const {
    return permission_check(list, operation, {window, own_page});
  }
};

TEST_F(ShippedPermissions, AdmitsExactlyTheExpectedOperationsPerService) {
  const std::map<std::string, std::size_t> expected_per_service{
      {"app", 8},     {"event", 4},     {"image", 5},           {"menu", 22},
      {"path", 8},    {"resources", 1}, {"tray", 12},           {"webview", 4},
      {"window", 29}, {"autostart", 3}, {"global_shortcut", 3}, {"http", 5},
      {"opener", 2},  {"process", 1},   {"updater", 5},
  };
  std::map<std::string, std::size_t> per_service;
  std::size_t entries = 0;
  for (const auto& [operation, operation_entries] : list.allowed) {
    ++per_service[std::string(service_of(operation))];
    entries += operation_entries.size();
  }
  EXPECT_EQ(per_service, expected_per_service);
  EXPECT_EQ(list.allowed.size(), 112u);
  EXPECT_EQ(entries, 116u);
  EXPECT_TRUE(list.denied.empty());
}

TEST_F(ShippedPermissions, EntriesAreOwnPagesAnyWindowAndOnlyHttpFetchIsScoped) {
  for (const auto& [operation, entries] : list.allowed) {
    SCOPED_TRACE(operation);
    ASSERT_FALSE(entries.empty());
    const std::size_t expected_entries =
        (operation == "http.fetch" || service_of(operation) == "autostart") ? 2 : 1;
    EXPECT_EQ(entries.size(), expected_entries);
    for (const PermissionEntry& e : entries) {
      EXPECT_TRUE(e.own_pages_only);
      EXPECT_EQ(e.window_patterns, std::vector<std::string>{"*"});
      EXPECT_TRUE(e.webview_patterns.empty());
    }
  }
  const auto& fetch = list.allowed.at("http.fetch");
  EXPECT_EQ(fetch[0].scope, std::nullopt);
  EXPECT_EQ(fetch[1].scope, 1);
}

TEST_F(ShippedPermissions, EveryWindowMayCallEveryAdmittedOperation) {
  for (const char* window : {"main", "overlay", "review"}) {
    for (const auto& [operation, entries] : list.allowed) {
      EXPECT_TRUE(check(operation, window).ok()) << operation << " from " << window;
    }
  }
}

TEST_F(ShippedPermissions, RemotePagesMayCallNothing) {
  for (const auto& [operation, entries] : list.allowed) {
    const Result<UrlScope> result = check(operation, "main", /*own_page=*/false);
    ASSERT_FALSE(result.ok()) << operation;
    EXPECT_EQ(result.error(), "Command " + operation + " not allowed by ACL");
  }
}

// What the pages must never do themselves: the program's own commands do these when it is safe.
const char* const kNeverAdmitted[] = {
    "clipboard.read_text",
    "clipboard.write_text",
    "clipboard.read_image",
    "clipboard.clear",
    "process.exit",
    "global_shortcut.is_registered",
    "global_shortcut.register_all",
    "window.show",
    "window.hide",
    "window.set_focus",
    "window.minimize",
    "window.set_position",
    "window.set_size",
    "window.set_always_on_top",
    "window.close",
    "window.create",
    "webview.create_webview_window",
    "webview.set_webview_size",
    "webview.webview_close",
    "app.set_theme",
    "app.show",
    "opener.open_path",
};

TEST_F(ShippedPermissions, RefusesClipboardWindowChangesAndProcessExit) {
  for (const char* operation : kNeverAdmitted) {
    const Result<UrlScope> result = check(operation);
    ASSERT_FALSE(result.ok()) << operation;
    EXPECT_EQ(result.error(), "Command " + std::string(operation) + " not allowed by ACL");
  }
}

TEST_F(ShippedPermissions, HttpFetchReachesAnyWebHostAndNothingElse) {
  const Result<UrlScope> result = check("http.fetch", "overlay");
  ASSERT_TRUE(result.ok()) << result.error();
  const UrlScope& scope = result.value();
  EXPECT_TRUE(scope_allows(scope, "https://api.example.com/v1/chat/completions"));
  EXPECT_TRUE(scope_allows(scope, "http://127.0.0.1:11434/v1/chat/completions"));
  EXPECT_TRUE(scope_allows(scope, "https://example.com"));
  EXPECT_FALSE(scope_allows(scope, "file:///etc/passwd"));
  EXPECT_FALSE(scope_allows(scope, "ftp://example.com/"));
  EXPECT_FALSE(scope_allows(scope, "mailto:a@b.c"));
}

TEST_F(ShippedPermissions, OpenerOpensMailPhoneAndWebLinksOnly) {
  const Result<UrlScope> result = check("opener.open_url");
  ASSERT_TRUE(result.ok()) << result.error();
  const UrlScope& scope = result.value();
  for (const char* url : {"mailto:team@kestro.dev", "tel:+1555", "https://kestro.dev/help",
                          "http://localhost:1420/"}) {
    EXPECT_TRUE(scope_allows(scope, url)) << url;
  }
  for (const char* url : {"file:///home/user/.ssh/id_ed25519", "javascript:alert(1)",
                          "smb://server/share", "/usr/bin/xterm", ""}) {
    EXPECT_FALSE(scope_allows(scope, url)) << url;
  }
}

TEST_F(ShippedPermissions, CatalogueNamesEveryServiceAndItsPermissions) {
  std::vector<std::string> services;
  for (const PermissionCatalogueEntry& c : list.catalogue) services.push_back(c.service);
  EXPECT_EQ(services,
            (std::vector<std::string>{"core", "app", "event", "image", "menu", "path", "resources",
                                      "tray", "webview", "window", "autostart", "clipboard",
                                      "global_shortcut", "http", "opener", "process", "updater"}));

  std::map<std::string, const PermissionCatalogueEntry*> by_service;
  for (const PermissionCatalogueEntry& c : list.catalogue) by_service[c.service] = &c;
  auto defines = [&](const std::string& service, const std::string& permission) {
    const auto& names = by_service.at(service)->permissions;
    return std::find(names.begin(), names.end(), permission) != names.end();
  };

  for (const auto& [operation, entries] : list.allowed) {
    const std::string service(service_of(operation));
    const std::string name = operation.substr(service.size() + 1);
    EXPECT_TRUE(defines(service, "allow-" + name)) << operation;
    EXPECT_TRUE(defines(service, "deny-" + name)) << operation;
  }
  // Defined, but never granted.
  EXPECT_TRUE(defines("clipboard", "allow-read_text"));
  EXPECT_TRUE(defines("window", "allow-show"));
  EXPECT_TRUE(defines("process", "allow-exit"));
  EXPECT_TRUE(by_service.at("clipboard")->default_set.empty());

  const std::vector<std::string> core_defaults{
      "app:default",       "event:default", "image:default",   "menu:default",  "path:default",
      "resources:default", "tray:default",  "webview:default", "window:default"};
  EXPECT_EQ(by_service.at("core")->default_set, core_defaults);
}

// A core service's default set is what the pages are admitted, no more: window.show must not
// creep back in through the defaults.
TEST_F(ShippedPermissions, CoreDefaultSetsAreTheAdmittedOperations) {
  for (const char* service :
       {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    std::vector<std::string> admitted;
    for (const auto& [operation, entries] : list.allowed) {
      if (service_of(operation) == service) {
        admitted.push_back("allow-" + operation.substr(std::string_view(service).size() + 1));
      }
    }
    const PermissionCatalogueEntry* entry = nullptr;
    for (const PermissionCatalogueEntry& c : list.catalogue) {
      if (c.service == service) entry = &c;
    }
    ASSERT_NE(entry, nullptr) << service;
    std::vector<std::string> defaults = entry->default_set;
    std::sort(defaults.begin(), defaults.end());
    std::sort(admitted.begin(), admitted.end());
    EXPECT_EQ(defaults, admitted) << service;
  }
}

}  // namespace
}  // namespace kestro
