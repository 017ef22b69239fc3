#pragma once
// Which shell-service operations the pages may call, from which windows and on which URLs.
// The program's own commands are not listed: they are always admitted.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kestro {

// A URL pattern; "*" matches any run of characters.
struct UrlPattern {
  std::string url;
};

struct UrlScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;
};

struct PermissionEntry {
  bool own_pages_only = true;                     // never a remote web origin
  std::vector<std::string> window_patterns{"*"};  // matched against the calling window's label
  std::vector<std::string> webview_patterns;      // none used
  std::optional<int> scope;                       // a key of PermissionList::scopes
};

// The permissions a service defines, with its default set. Grants nothing by itself.
struct PermissionCatalogueEntry {
  std::string service;
  std::vector<std::string> permissions;
  std::vector<std::string> default_set;
};

struct PermissionList {
  // Operation name ("service.operation") to its entries.
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed;
  std::set<std::string, std::less<>> denied;
  std::map<int, UrlScope> scopes;
  // Scopes that apply to every operation of a service, keyed by the service name.
  std::map<std::string, UrlScope, std::less<>> service_scopes;
  std::vector<PermissionCatalogueEntry> catalogue;
};

// The caller of a service operation as the shell knows it (the page cannot choose these).
struct CallOrigin {
  std::string_view window_label;
  bool own_page = true;
};

// Admits the operation with the merged URL scope of its matching entries and its service, or
// refuses it with "Command {} not allowed by ACL".
Result<UrlScope> permission_check(const PermissionList& list, std::string_view operation,
                                  const CallOrigin& origin);

// The service part of an operation name: "http" for "http.fetch".
std::string_view service_of(std::string_view operation);

// True when the URL matches an allow pattern and no deny pattern. Scheme and host compare
// case-insensitively; a URL without a path counts as having "/".
bool scope_allows(const UrlScope& scope, std::string_view url);

// "*"-only glob over whole strings.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace kestro
