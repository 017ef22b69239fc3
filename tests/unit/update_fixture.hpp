#pragma once
// Makes what an update host serves: a minisign key pair, signatures in both forms, and a
// gzip-compressed tar archive holding a program. Used by the update tests only.

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base64.hpp"

namespace kestro::testing {

struct MinisignKeys {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  static MinisignKeys generate() {
    if (sodium_init() < 0) std::abort();
    MinisignKeys keys;
    randombytes_buf(keys.key_id.data(), keys.key_id.size());
    crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
    return keys;
  }

  // The public-key file's text, as minisign writes it.
  std::string public_key_file() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return "untrusted comment: minisign public key\n" + base64_encode(raw) + "\n";
  }

  std::string sign_bytes(std::string_view message) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key.data());
    return signature;
  }

  // A .minisig file's text: prehashed ("ED") or legacy ("Ed").
  std::string signature_file(
      std::string_view message, bool prehashed = true,
      const std::string& trusted = "timestamp:1765000000\tfile:kestro.tar.gz") const {
    std::string signed_part(message);
    if (prehashed) {
      std::string hash(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         nullptr, 0);
      signed_part = hash;
    }
    const std::string signature = sign_bytes(signed_part);
    std::string line = prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line += signature;
    const std::string global = sign_bytes(signature + trusted);
    return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) +
           "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
  }
};

// A ustar archive of regular files, each (name, content).
inline std::string tar_archive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string archive;
  for (const auto& [name, content] : files) {
    std::string header(512, '\0');
    std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 99));
    std::snprintf(header.data() + 100, 8, "%07o", 0755);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    std::snprintf(header.data() + 124, 12, "%011lo", static_cast<unsigned long>(content.size()));
    std::snprintf(header.data() + 136, 12, "%011o", 0);
    header[156] = '0';
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    archive += header;
    archive += content;
    archive.append((512 - content.size() % 512) % 512, '\0');
  }
  archive.append(1024, '\0');
  return archive;
}

inline std::string gzip(std::string_view data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string package_of(const std::string& program) {
  return gzip(tar_archive({{"README", "Kestro"}, {"kestro", program}}));
}

}  // namespace kestro::testing
