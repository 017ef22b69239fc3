#pragma once
// Authenticated encryption (XChaCha20-Poly1305 from libsodium) under the user's master key. A
// blob is a version byte, a random nonce and the sealed data with its tag; the associated text
// is authenticated but not stored, so a blob opens only with the same text and the same key.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/master_key.hpp"

namespace kestro {

class DataProtection {
 public:
  explicit DataProtection(MasterKeys& keys) : keys_(keys) {}
  // The error says why no key could be had or kept, naming the place.
  Result<Bytes> protect(std::span<const std::uint8_t> data, std::string_view associated);
  std::optional<Bytes> unprotect(std::span<const std::uint8_t> blob, std::string_view associated);

 private:
  MasterKeys& keys_;
};

}  // namespace kestro
