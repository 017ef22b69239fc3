#include "shell/services/updater/update_manifest.hpp"

#include "core/base64.hpp"
#include "core/json.hpp"
#include "shell/services/updater/semver.hpp"

namespace kestro {
namespace {

std::string text_member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The signature as the .minisig file's text: written out as it is, or Base64 of it.
std::string signature_text(const std::string& given) {
  if (given.starts_with("untrusted comment:")) return given;
  auto decoded = base64_decode(given);
  return decoded ? *decoded : given;
}

}  // namespace

std::string update_platform_key(std::string_view architecture) {
  return "linux-" + std::string(architecture);
}

Result<UpdateOffer> read_update_manifest(std::string_view text, std::string_view platform) {
  auto parsed = parse_json(text);
  if (!parsed) return make_error("the update manifest is not JSON: " + parsed.error());
  const Json& manifest = parsed.value();
  if (!manifest.is_object()) return make_error("the update manifest is not a JSON object");

  UpdateOffer offer;
  offer.version = text_member(manifest, "version");
  if (!parse_semver(offer.version)) {
    return make_error("the update manifest has no valid version: \"" + offer.version + "\"");
  }
  offer.notes = text_member(manifest, "notes");
  offer.pub_date = text_member(manifest, "pub_date");

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return make_error("the update manifest lists no platforms");
  }
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return make_error("the update manifest offers nothing for " + std::string(platform));
  }
  offer.url = text_member(*entry, "url");
  const std::string signature = text_member(*entry, "signature");
  if (offer.url.empty() || signature.empty()) {
    return make_error("the update manifest's entry for " + std::string(platform) +
                      " needs a url and a signature");
  }
  offer.signature = signature_text(signature);
  return offer;
}

}  // namespace kestro
