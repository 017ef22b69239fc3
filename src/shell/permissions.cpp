#include "shell/permissions.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/ascii_case.hpp"

namespace kestro {
namespace {

Error not_allowed(std::string_view operation) {
  return make_error("Command " + std::string(operation) + " not allowed by ACL");
}

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    if (wildcard_match(pattern, label)) return true;
  }
  return false;
}

// Each window holds exactly one web view, labelled like the window, so a web-view pattern is
// matched against the same label.
bool entry_applies(const PermissionEntry& entry, const CallOrigin& origin) {
  if (entry.own_pages_only != origin.own_page) return false;
  return any_pattern_matches(entry.window_patterns, origin.window_label) ||
         any_pattern_matches(entry.webview_patterns, origin.window_label);
}

void append_scope(UrlScope& into, const UrlScope& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Characters that URL parsers disagree about (a browser reads "\" as "/" and drops tabs and
// newlines; other clients do not). A URL holding one could match a pattern as one address and be
// fetched as another, so it is not matched at all.
bool has_ambiguous_character(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return true;
  }
  return false;
}

// The URL in the form patterns are written in: scheme and host lower-case, and "/" after an
// authority that has no path. Nothing when the text is not a URL that can be matched safely.
std::optional<std::string> normalise_url(std::string_view url) {
  if (url.empty() || has_ambiguous_character(url)) return std::nullopt;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (!valid_scheme(scheme)) return std::nullopt;

  std::string normal = ascii_lower(scheme) + ":";
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) {
    normal += rest;
    return normal;
  }

  rest.remove_prefix(2);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  const std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  const std::size_t at = authority.rfind('@');
  const std::string_view user_info =
      at == std::string_view::npos ? std::string_view{} : authority.substr(0, at + 1);
  const std::string_view host_and_port =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  // Only a file URL may leave the host out ("file:///etc/hosts"); an empty network host is read
  // by some parsers as "take the next path segment as the host".
  if ((host_and_port.empty() || host_and_port.front() == ':') && ascii_lower(scheme) != "file") {
    return std::nullopt;
  }

  normal += "//";
  normal += user_info;
  normal += ascii_lower(host_and_port);
  if (!tail.starts_with('/')) normal += '/';
  normal += tail;
  return normal;
}

bool any_url_pattern_matches(const std::vector<UrlPattern>& patterns, std::string_view url) {
  for (const UrlPattern& pattern : patterns) {
    if (wildcard_match(pattern.url, url)) return true;
  }
  return false;
}

}  // namespace

std::string_view service_of(std::string_view operation) {
  return operation.substr(0, operation.find('.'));
}

Result<UrlScope> permission_check(const PermissionList& list, std::string_view operation,
                                  const CallOrigin& origin) {
  if (list.denied.contains(operation)) return not_allowed(operation);
  const auto found = list.allowed.find(operation);
  if (found == list.allowed.end()) return not_allowed(operation);

  UrlScope merged;
  bool admitted = false;
  for (const PermissionEntry& entry : found->second) {
    if (!entry_applies(entry, origin)) continue;
    if (entry.scope) {
      const auto scope = list.scopes.find(*entry.scope);
      // An entry naming a scope that does not exist cannot say which URLs it means: refuse
      // rather than guess.
      if (scope == list.scopes.end()) return not_allowed(operation);
      append_scope(merged, scope->second);
    }
    admitted = true;
  }
  if (!admitted) return not_allowed(operation);

  const auto service_scope = list.service_scopes.find(service_of(operation));
  if (service_scope != list.service_scopes.end()) append_scope(merged, service_scope->second);
  return merged;
}

bool scope_allows(const UrlScope& scope, std::string_view url) {
  const std::optional<std::string> normal = normalise_url(url);
  if (!normal) return false;
  return any_url_pattern_matches(scope.allow, *normal) &&
         !any_url_pattern_matches(scope.deny, *normal);
}

// Greedy matching with one backtrack point: on a mismatch, the last "*" takes one more
// character. Linear in practice and never worse than pattern length × text length.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kestro
