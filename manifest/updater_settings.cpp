#include <string>

#include "core/base64.hpp"
#include "manifest/manifest.hpp"
#include "shell/services/updater/minisign.hpp"

// CMake sets both from its options KESTRO_UPDATE_HOST and KESTRO_UPDATE_PUBKEY; a build that
// sets neither (the default) never checks for updates.
#ifndef KESTRO_UPDATE_HOST
#define KESTRO_UPDATE_HOST ""
#endif
#ifndef KESTRO_UPDATE_PUBKEY
#define KESTRO_UPDATE_PUBKEY ""
#endif

namespace kestro {
namespace {

// The whole minisign public-key file (both lines, each with its newline), Base64-encoded: the
// form the updater reads. The comment line names the key id as minisign prints it.
std::string public_key_file_base64(std::string_view key_line) {
  std::string comment = "untrusted comment: minisign public key";
  if (auto key = parse_minisign_public_key(key_line)) {
    comment += " " + minisign_key_id_text(key.value().key_id);
  }
  return base64_encode(comment + "\n" + std::string(key_line) + "\n");
}

}  // namespace

Json updater_settings_for(std::string_view host, std::string_view public_key_line) {
  Json settings = Json::object();
  // Without both there is nothing to check against: the program is updated from where it was
  // installed.
  const bool configured = !host.empty() && !public_key_line.empty();
  settings["endpoints"] = Json::array();
  if (configured) {
    settings["endpoints"].push_back("https://" + std::string(host) + "/downloads/latest.json");
  }
  settings["pubkey"] = configured ? public_key_file_base64(public_key_line) : std::string();
  // Here the running program replaces its own file in one rename, asking nothing; the main
  // window shows the progress.
  settings["linux"] = Json{{"installMode", "in-place"}};
  return settings;
}

Json updater_settings() {
  return updater_settings_for(KESTRO_UPDATE_HOST, KESTRO_UPDATE_PUBKEY);
}

}  // namespace kestro
