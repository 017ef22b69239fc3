#pragma once
// Checking minisign signatures (Ed25519) against a public key: the legacy form signs the file's
// bytes, the prehashed form ("ED") signs their BLAKE2b-512 hash. Either way the trusted comment
// is signed too (the global signature), so editing it breaks the check.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestro {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file (comment line and key line), or the key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The text of a .minisig file: untrusted comment, signature, trusted comment, global signature.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The key id as minisign prints it ("C52469DF2B8B0B9D").
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Succeeds only when the signature is from this key and its trusted comment is the one it was
// signed with. Needs no signed bytes: it can be told before anything is downloaded.
Result<void> minisign_verify_trusted_comment(const MinisignPublicKey& key,
                                             const MinisignSignature& signature);

// Succeeds only when the signature was made by this key over exactly these bytes and its trusted
// comment is the one it was signed with.
Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::string_view message);

}  // namespace kestro
