#include "platform/linux/data_protection.hpp"

#include <sodium.h>

namespace kestro {
namespace {

constexpr std::uint8_t kBlobVersion = 1;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderSize = 1 + kNonceSize;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Result<Bytes> DataProtection::protect(std::span<const std::uint8_t> data,
                                      std::string_view associated) {
  if (!sodium_ready()) return make_error("the cipher library (libsodium) did not start");
  Result<MasterKey> key = keys_.primary();
  if (!key) return std::move(key).take_error();
  Bytes blob(kHeaderSize + data.size() + kTagSize);
  blob[0] = kBlobVersion;
  randombytes_buf(blob.data() + 1, kNonceSize);
  unsigned long long sealed_size = 0;
  int status = crypto_aead_xchacha20poly1305_ietf_encrypt(
      blob.data() + kHeaderSize, &sealed_size, data.data(), data.size(), bytes_of(associated),
      associated.size(), nullptr, blob.data() + 1, key.value().data());
  sodium_memzero(key.value().data(), key.value().size());
  if (status != 0) return make_error("the cipher refused the data");
  blob.resize(kHeaderSize + sealed_size);
  return blob;
}

std::optional<Bytes> DataProtection::unprotect(std::span<const std::uint8_t> blob,
                                               std::string_view associated) {
  if (!sodium_ready() || blob.size() < kHeaderSize + kTagSize || blob[0] != kBlobVersion) {
    return std::nullopt;
  }
  Bytes data(blob.size() - kHeaderSize - kTagSize);
  auto open_with_any = [&]() {
    bool opened = false;
    for (MasterKey& key : keys_.candidates()) {
      unsigned long long opened_size = 0;
      if (!opened && crypto_aead_xchacha20poly1305_ietf_decrypt(
                         data.data(), &opened_size, nullptr, blob.data() + kHeaderSize,
                         blob.size() - kHeaderSize, bytes_of(associated), associated.size(),
                         blob.data() + 1, key.data()) == 0) {
        data.resize(opened_size);
        opened = true;
      }
      sodium_memzero(key.data(), key.size());
    }
    return opened;
  };
  // Sealed under the Secret Service's key while it did not answer: it may answer by now.
  if (open_with_any() || (keys_.ask_secret_service_again() && open_with_any())) return data;
  return std::nullopt;
}

}  // namespace kestro
