#include "shell/services/updater/release_signature.hpp"

namespace kestro {
namespace {

Result<void> names_release(const MinisignSignature& signature, const ReleaseName& release) {
  const std::string expected = release_trusted_comment(release);
  if (signature.trusted_comment == expected) return success();
  return make_error("the update on offer is signed as \"" + signature.trusted_comment +
                    "\", not as \"" + expected +
                    "\": an older release or another platform's is never installed");
}

}  // namespace

std::string release_trusted_comment(const ReleaseName& release) {
  return release.product + " " + release.version + " " + release.platform;
}

Result<void> verify_release_signature(const MinisignPublicKey& key,
                                      const MinisignSignature& signature,
                                      const ReleaseName& release) {
  if (auto trusted = minisign_verify_trusted_comment(key, signature); !trusted) return trusted;
  return names_release(signature, release);
}

Result<void> verify_release_package(const MinisignPublicKey& key,
                                    const MinisignSignature& signature, const ReleaseName& release,
                                    std::string_view package) {
  if (auto verified = minisign_verify(key, signature, package); !verified) return verified;
  return names_release(signature, release);
}

}  // namespace kestro
