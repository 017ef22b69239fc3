#pragma once
// A release's signature names the release: scripts/build-update-package.sh signs the trusted
// comment "<product> <version> <platform>" ("Kestro 0.3.2 linux-x86_64") together with the
// package. The manifest that offers a package is not signed, so without this anyone who controls
// the manifest could offer an older signed release (a rollback) or another platform's as the new
// version; a package is taken only when its signed comment names the version the manifest
// announces and this platform.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shell/services/updater/minisign.hpp"

namespace kestro {

struct ReleaseName {
  std::string product;   // "Kestro"
  std::string version;   // as the manifest announces it
  std::string platform;  // "linux-x86_64"
};

// The trusted comment of the release's signature.
std::string release_trusted_comment(const ReleaseName& release);

// The signature is from this key, its trusted comment is intact and names the release. Needs no
// package, so a wrong one is refused before anything is downloaded.
Result<void> verify_release_signature(const MinisignPublicKey& key,
                                      const MinisignSignature& signature,
                                      const ReleaseName& release);

// The same, and the package is exactly the signed bytes.
Result<void> verify_release_package(const MinisignPublicKey& key,
                                    const MinisignSignature& signature, const ReleaseName& release,
                                    std::string_view package);

}  // namespace kestro
