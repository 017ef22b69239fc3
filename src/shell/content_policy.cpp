#include "shell/content_policy.hpp"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.hpp"

namespace kestro {
namespace {

bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// True when the start tag (from "<script" to its ">") has a src attribute. Reads attribute names
// and skips their values, so "src" inside a value does not count.
bool has_src_attribute(std::string_view start_tag) {
  const std::string tag = ascii_lower(start_tag);
  std::size_t i = 7;  // after "<script"
  while (i < tag.size()) {
    while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
    if (i >= tag.size() || tag[i] == '>') break;
    const std::size_t name_start = i;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
      ++i;
    if (tag.compare(name_start, i - name_start, "src") == 0) return true;
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && is_space(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const std::size_t close = tag.find(tag[i], i + 1);
        i = close == std::string::npos ? tag.size() : close + 1;
      } else {
        while (i < tag.size() && !is_space(tag[i]) && tag[i] != '>') ++i;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  const std::string folded = ascii_lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t name_end = at + 7;
    if (name_end < folded.size() && std::isalnum(static_cast<unsigned char>(folded[name_end]))) {
      at = name_end;  // <scripts…> or the like: another element
      continue;
    }
    const std::size_t tag_end = folded.find('>', name_end);
    if (tag_end == std::string::npos) break;
    const std::size_t close = folded.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(html.substr(at, tag_end + 1 - at))) {
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    at = close + 8;
  }
  return scripts;
}

std::string content_security_policy(const std::vector<std::string>& inline_script_sha256) {
  std::string scripts = "script-src 'self'";
  for (const std::string& digest : inline_script_sha256) scripts += " 'sha256-" + digest + "'";
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:;"
         " media-src 'self' blob:; connect-src 'self' data: blob:; object-src 'none';"
         " base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace kestro
