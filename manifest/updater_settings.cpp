#include <string>

#include "manifest/manifest.hpp"

// CMake sets the real host; this keeps stand-alone builds of the manifest compiling.
#ifndef KESTRO_UPDATE_HOST
#define KESTRO_UPDATE_HOST "updates.kestro.dev"
#endif

namespace kestro {
namespace {

// Base64 of the whole of manifest/updater.pub (both lines, each with its newline), the form the
// updater expects. Update packages must carry a minisign signature made with the matching secret
// key, which never enters this repository. When the key pair is replaced, regenerate this with
// `base64 -w0 manifest/updater.pub`; a unit test fails while the two disagree.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzUyNDY5REYyQjhCMEI5RApSV1NkQzRzcjMya2t4"
    "WFowTzhVTjh5SjZTRGlGVHJ3QzB2cDNadTg1TmtFNzVzcGpJQkJFUTZWdgo=";

}  // namespace

Json updater_settings() {
  Json settings = Json::object();
  settings["endpoints"] =
      Json::array({std::string("https://") + KESTRO_UPDATE_HOST + "/downloads/latest.json"});
  settings["pubkey"] = kUpdaterPublicKey;
  // The Windows installer runs with a progress bar but asks nothing.
  settings["windows"] = Json{{"installMode", "passive"}};
  return settings;
}

}  // namespace kestro
