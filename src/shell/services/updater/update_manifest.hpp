#pragma once
// The update manifest the update host serves (latest.json):
//   {"version": "0.3.2", "notes": "…", "pub_date": "2026-12-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/Kestro_0.3.2_linux-x86_64.tar.gz",
//                                   "signature": "<the .minisig file, as text or Base64>"}}}

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestro {

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;  // empty when the manifest gives none
  std::string url;
  std::string signature;  // the .minisig file's text
};

// The offer for this platform ("linux-x86_64"), or why the manifest cannot be used.
Result<UpdateOffer> read_update_manifest(std::string_view text, std::string_view platform);

// "linux-" + the machine's architecture.
std::string update_platform_key(std::string_view architecture);

}  // namespace kestro
