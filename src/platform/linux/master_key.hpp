#pragma once
// The per-user master key that protects the pages' secrets. It is random, made once, and kept
// in the Secret Service (through libsecret) where one answers, else in a file that only the user
// can read. Nothing here is ever logged.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestro {

using MasterKey = std::array<std::uint8_t, 32>;

// One place a master key can be kept.
class KeyStore {
 public:
  // Damaged: what is kept in the key's place can never be a key of this user's (a file cut
  // short, a link, a folder, a named pipe, another user's file). What it sealed is lost either
  // way; a new key may be saved, which sets the damaged one aside.
  enum class Lookup { Found, Absent, Damaged, Unavailable };
  virtual ~KeyStore() = default;
  virtual Lookup load(MasterKey& key) = 0;
  // Stores a new key; never replaces one that is already there (a damaged one is set aside,
  // never deleted). The error says where and what went wrong, for the user to read.
  virtual Result<void> save(const MasterKey& key) = 0;
  // Why the last load answered Damaged or Unavailable, naming the place: empty when it did not.
  virtual std::string problem() const { return {}; }
};

// A file of exactly 32 bytes, mode 0600 in a directory of mode 0700, both owned by the user. A
// wider mode found on either is narrowed before the key is used; a folder of another user is
// refused. A link of the user's in the folder's place is followed to a folder of the user's.
// Nothing in the file's place is followed or waited on: a link, a folder, a named pipe, a
// device, another user's file or a file of the wrong size is damaged, and saving a new key
// moves it to "<name>.damaged" (or "<name>.damaged-N") first.
std::unique_ptr<KeyStore> make_file_key_store(std::string path);
// The Secret Service's default collection; a service that does not answer within the limit
// counts as unavailable.
std::unique_ptr<KeyStore> make_secret_service_key_store(std::chrono::milliseconds limit);

// "$XDG_DATA_HOME/kestro/master.key" (XDG_DATA_HOME defaults to ~/.local/share).
std::string default_master_key_path();

// Chooses the key once per process: the Secret Service's if it has one; else the file's; else a
// new key (also when the file is damaged: what it sealed cannot be opened by any key, and
// without a new one every key the user enters would be lost at the next start), stored in the
// Secret Service when it answers, else in the file. The other store's
// key, if any, stays available for opening data sealed under it. A Secret Service that did not
// answer (stalled, locked, not running yet) is asked again later, so that data sealed under its
// key opens once it answers.
class MasterKeys {
 public:
  MasterKeys(std::unique_ptr<KeyStore> secret_service, std::unique_ptr<KeyStore> file,
             std::chrono::milliseconds ask_again_after = std::chrono::seconds(30));
  // The key new data is sealed with; when no key can be had or kept, the reason, naming the
  // place that failed.
  Result<MasterKey> primary();
  // The keys to try when opening, the primary first.
  std::vector<MasterKey> candidates();
  // Asks the Secret Service again when it has not answered so far and was last asked at least
  // `ask_again_after` ago; answers true when that brought a key to try. The primary stays.
  bool ask_secret_service_again();

 private:
  void choose();

  std::mutex lock_;
  std::unique_ptr<KeyStore> secret_service_;
  std::unique_ptr<KeyStore> file_;
  const std::chrono::milliseconds ask_again_after_;
  bool chosen_ = false;
  KeyStore::Lookup in_service_ = KeyStore::Lookup::Unavailable;
  std::chrono::steady_clock::time_point service_asked_at_{};
  std::optional<MasterKey> primary_;
  std::optional<MasterKey> secondary_;
  std::string problem_;  // why there is no primary
};

}  // namespace kestro
