#include "shell/services/updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/base64.hpp"

namespace kestro {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_exact(std::string_view base64, std::size_t size) {
  auto bytes = base64_decode(base64);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& into, std::string_view from) {
  std::memcpy(into.data(), from.data(), N);
}

bool ready() {
  static const bool initialised = sodium_init() >= 0;
  return initialised;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto lines = lines_of(text);
  std::string_view key_line;
  for (std::string_view line : lines) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    key_line = line;
    break;
  }
  auto bytes = decode_exact(key_line, 42);
  if (!bytes || bytes->substr(0, 2) != "Ed") {
    return make_error("the update public key is not a minisign Ed25519 public key");
  }
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return make_error("the update signature is not a minisign signature");
  }
  auto signature_bytes = decode_exact(lines[1], 74);
  auto global = decode_exact(lines[3], 64);
  if (!signature_bytes || !global) return make_error("the update signature is damaged");
  const std::string_view algorithm = std::string_view(*signature_bytes).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return make_error("the update signature uses an unknown algorithm");
  }
  MinisignSignature signature;
  signature.prehashed = algorithm == "ED";
  copy_into(signature.key_id, std::string_view(*signature_bytes).substr(2, 8));
  copy_into(signature.signature, std::string_view(*signature_bytes).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(signature.global_signature, std::string_view(*global));
  return signature;
}

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // minisign prints the id as a little-endian number.
  std::string text;
  char digits[3];
  for (std::size_t i = key_id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", key_id[i]);
    text += digits;
  }
  return text;
}

Result<void> minisign_verify_trusted_comment(const MinisignPublicKey& key,
                                             const MinisignSignature& signature) {
  if (!ready()) return make_error("the signature check cannot start (libsodium)");
  if (signature.key_id != key.key_id) {
    return make_error("the update was signed with another key (" +
                      minisign_key_id_text(signature.key_id) + ", expected " +
                      minisign_key_id_text(key.key_id) + ")");
  }
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return make_error("the update signature's trusted comment has been changed");
  }
  return success();
}

Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::string_view message) {
  if (!ready()) return make_error("the signature check cannot start (libsodium)");
  if (signature.key_id != key.key_id) return minisign_verify_trusted_comment(key, signature);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  const auto* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  unsigned long long signed_size = message.size();
  if (signature.prehashed) {
    crypto_generichash(hash.data(), hash.size(), signed_bytes, message.size(), nullptr, 0);
    signed_bytes = hash.data();
    signed_size = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, signed_size,
                                  key.key.data()) != 0) {
    return make_error(
        "the update's signature does not match: the package is not the one that "
        "was signed");
  }
  return minisign_verify_trusted_comment(key, signature);
}

}  // namespace kestro
