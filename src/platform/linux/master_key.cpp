#include "platform/linux/master_key.hpp"

#include <errno.h>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace kestro {
namespace {

// The key's folder. A folder that others may read or enter is narrowed to 0700 (a folder
// restored from a backup often comes back 0755); one that belongs to someone else is refused,
// since its owner could swap the key. A link in the folder's place is followed only when it is
// the user's own: a data folder moved to another disk and linked back is common, and refusing it
// left every key entered unsealable, so each was gone after a restart. Where it leads must still
// be a folder of the user's.
int open_private_directory(const std::string& directory) {
  struct stat entry {};
  if (lstat(directory.c_str(), &entry) != 0) return -1;
  const bool own_link = S_ISLNK(entry.st_mode) && entry.st_uid == geteuid();
  int fd =
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat info {};
  bool ours = fstat(fd, &info) == 0 && info.st_uid == geteuid();
  if (!ours || ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

class FileKeyStore : public KeyStore {
 public:
  explicit FileKeyStore(std::string path) : path_(std::move(path)) {
    const std::size_t slash = path_.find_last_of('/');
    directory_ = slash == std::string::npos ? "." : path_.substr(0, slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }

  // A key file that others can read is narrowed to 0600 and used: refusing it would make every
  // secret sealed under it unreadable, and whoever could read it has read it already.
  Lookup load(MasterKey& key) override {
    int dir_fd = open_private_directory(directory_);
    if (dir_fd < 0) return errno == ENOENT ? Lookup::Absent : Lookup::Unavailable;
    int fd = openat(dir_fd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int open_error = errno;
    close(dir_fd);
    if (fd < 0) return open_error == ENOENT ? Lookup::Absent : Lookup::Unavailable;
    struct stat info {};
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    if (ours && info.st_size != static_cast<off_t>(key.size())) {
      close(fd);
      return Lookup::Damaged;
    }
    bool usable = ours && ((info.st_mode & 077) == 0 || fchmod(fd, 0600) == 0);
    bool read_whole =
        usable && ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    close(fd);
    return read_whole ? Lookup::Found : Lookup::Unavailable;
  }

  bool save(const MasterKey& key) override {
    if (!make_directories(directory_)) return false;
    int dir_fd = open_private_directory(directory_);
    if (dir_fd < 0) return false;
    set_aside_if_damaged(dir_fd);
    std::string temporary = name_ + ".new";
    unlinkat(dir_fd, temporary.c_str(), 0);
    int fd = openat(dir_fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool placed = false;
    if (fd >= 0) {
      bool written =
          write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
      close(fd);
      // link() refuses to replace an existing file: a key once kept is never overwritten.
      placed = written && linkat(dir_fd, temporary.c_str(), dir_fd, name_.c_str(), 0) == 0;
      unlinkat(dir_fd, temporary.c_str(), 0);
    }
    close(dir_fd);
    return placed;
  }

 private:
  // A key file of ours that cannot be a key moves to the first free "<name>.damaged[-N]": link()
  // never replaces, so nothing already set aside is lost either.
  void set_aside_if_damaged(int dir_fd) const {
    struct stat info {};
    if (fstatat(dir_fd, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        info.st_size == static_cast<off_t>(MasterKey{}.size())) {
      return;
    }
    for (int attempt = 1; attempt <= 100; ++attempt) {
      std::string aside = name_ + ".damaged";
      if (attempt > 1) aside += "-" + std::to_string(attempt);
      if (linkat(dir_fd, name_.c_str(), dir_fd, aside.c_str(), 0) == 0) {
        unlinkat(dir_fd, name_.c_str(), 0);
        return;
      }
      if (errno != EEXIST) return;
    }
  }

  static bool make_directories(const std::string& directory) {
    std::string partial;
    std::size_t start = 0;
    while (start < directory.size()) {
      std::size_t next = directory.find('/', start + 1);
      partial = directory.substr(0, next);
      if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
      if (next == std::string::npos) break;
      start = next;
    }
    return true;
  }

  std::string path_;
  std::string directory_;
  std::string name_;
};

const SecretSchema* master_key_schema() {
  static const SecretSchema schema = {
      "dev.kestro.MasterKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kPurpose = "api-key-protection";

// libsecret's calls wait on D-Bus; they run on a thread of their own so that a service that
// never answers can be given up on (cancelled) after the limit.
template <class T>
std::optional<T> within(std::chrono::milliseconds limit, std::function<T(GCancellable*)> work) {
  GCancellable* cancellable = g_cancellable_new();
  auto answer = std::async(std::launch::async, [&] { return work(cancellable); });
  if (answer.wait_for(limit) != std::future_status::ready) g_cancellable_cancel(cancellable);
  T value = answer.get();
  bool cancelled = g_cancellable_is_cancelled(cancellable);
  g_object_unref(cancellable);
  if (cancelled) return std::nullopt;
  return value;
}

// Asks the Secret Service without ever prompting: only an unlocked default collection takes a
// key, and a key in a locked collection counts as out of reach. A prompt would block the
// command (and the UI thread) on a dialog the user did not ask for.
class SecretServiceKeyStore : public KeyStore {
 public:
  explicit SecretServiceKeyStore(std::chrono::milliseconds limit) : limit_(limit) {}

  Lookup load(MasterKey& key) override {
    struct Found {
      Lookup lookup = Lookup::Unavailable;
      std::string encoded;
    };
    auto found = within<Found>(limit_, [](GCancellable* cancellable) {
      Found result;
      GError* error = nullptr;
      SecretService* service =
          secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
      if (service == nullptr) {
        g_clear_error(&error);
        return result;
      }
      GHashTable* attributes = purpose_attributes();
      GList* items = secret_service_search_sync(service, master_key_schema(), attributes,
                                                SECRET_SEARCH_LOAD_SECRETS, cancellable, &error);
      g_hash_table_unref(attributes);
      if (error != nullptr) {
        g_clear_error(&error);
      } else {
        result.lookup = Lookup::Absent;
        for (GList* at = items; at != nullptr; at = at->next) {
          auto* item = static_cast<SecretItem*>(at->data);
          if (secret_item_get_locked(item)) {
            result.lookup = Lookup::Unavailable;  // there, but out of reach without a prompt
            continue;
          }
          SecretValue* value = secret_item_get_secret(item);
          if (value == nullptr) continue;
          result.encoded =
              secret_value_get_text(value) != nullptr ? secret_value_get_text(value) : "";
          secret_value_unref(value);
          result.lookup = Lookup::Found;
          break;
        }
      }
      g_list_free_full(items, g_object_unref);
      g_object_unref(service);
      return result;
    });
    if (!found) return Lookup::Unavailable;
    if (found->lookup != Lookup::Found) return found->lookup;
    std::size_t length = 0;
    bool decoded =
        sodium_base642bin(key.data(), key.size(), found->encoded.c_str(), found->encoded.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
        length == key.size();
    sodium_memzero(found->encoded.data(), found->encoded.size());
    return decoded ? Lookup::Found : Lookup::Unavailable;
  }

  bool save(const MasterKey& key) override {
    std::string encoded(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), key.data(), key.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.find('\0'));
    auto stored = within<bool>(limit_, [&encoded](GCancellable* cancellable) {
      GError* error = nullptr;
      SecretService* service =
          secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
      if (service == nullptr) {
        g_clear_error(&error);
        return false;
      }
      SecretCollection* collection = secret_collection_for_alias_sync(
          service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
      bool stored_here = false;
      if (collection != nullptr && !secret_collection_get_locked(collection)) {
        GHashTable* attributes = purpose_attributes();
        SecretValue* value = secret_value_new(encoded.c_str(), -1, "text/plain");
        SecretItem* item = secret_item_create_sync(collection, master_key_schema(), attributes,
                                                   "Kestro master key", value,
                                                   SECRET_ITEM_CREATE_NONE, cancellable, &error);
        stored_here = item != nullptr;
        if (item != nullptr) g_object_unref(item);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
      }
      g_clear_error(&error);
      if (collection != nullptr) g_object_unref(collection);
      g_object_unref(service);
      return stored_here;
    });
    sodium_memzero(encoded.data(), encoded.size());
    return stored.value_or(false);
  }

 private:
  static GHashTable* purpose_attributes() {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
    return attributes;
  }

  std::chrono::milliseconds limit_;
};

}  // namespace

std::unique_ptr<KeyStore> make_file_key_store(std::string path) {
  return std::make_unique<FileKeyStore>(std::move(path));
}

std::unique_ptr<KeyStore> make_secret_service_key_store(std::chrono::milliseconds limit) {
  return std::make_unique<SecretServiceKeyStore>(limit);
}

std::string default_master_key_path() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    // The same home the web data folder is found under, beside which the key must live: with
    // $HOME unset that is the account's home, where the key went to "/.local/share" before.
    base = std::string(g_get_home_dir()) + "/.local/share";
  }
  return base + "/kestro/master.key";
}

MasterKeys::MasterKeys(std::unique_ptr<KeyStore> secret_service, std::unique_ptr<KeyStore> file,
                       std::chrono::milliseconds ask_again_after)
    : secret_service_(std::move(secret_service)),
      file_(std::move(file)),
      ask_again_after_(ask_again_after) {}

void MasterKeys::choose() {
  if (chosen_) return;
  MasterKey key{};
  const KeyStore::Lookup in_service = secret_service_->load(key);
  in_service_ = in_service;
  service_asked_at_ = std::chrono::steady_clock::now();
  if (in_service == KeyStore::Lookup::Found) primary_ = key;
  MasterKey file_key{};
  KeyStore::Lookup in_file = file_->load(file_key);
  if (in_file == KeyStore::Lookup::Found) (primary_ ? secondary_ : primary_) = file_key;

  if (!primary_ && (in_file == KeyStore::Lookup::Absent || in_file == KeyStore::Lookup::Damaged)) {
    randombytes_buf(key.data(), key.size());
    bool kept =
        (in_service == KeyStore::Lookup::Absent && secret_service_->save(key)) || file_->save(key);
    if (kept) primary_ = key;
  }
  sodium_memzero(key.data(), key.size());
  sodium_memzero(file_key.data(), file_key.size());
  // A key that could be had from neither store is not remembered as missing: the next use asks
  // again.
  chosen_ = primary_.has_value();
}

std::optional<MasterKey> MasterKeys::primary() {
  std::lock_guard guard(lock_);
  choose();
  return primary_;
}

bool MasterKeys::ask_secret_service_again() {
  std::lock_guard guard(lock_);
  choose();
  const auto now = std::chrono::steady_clock::now();
  if (in_service_ != KeyStore::Lookup::Unavailable || now - service_asked_at_ < ask_again_after_) {
    return false;
  }
  service_asked_at_ = now;
  MasterKey key{};
  in_service_ = secret_service_->load(key);
  bool added = false;
  if (in_service_ == KeyStore::Lookup::Found && primary_ != key) {
    // It joins the keys to try; new data stays sealed under the primary chosen at start.
    (primary_ ? secondary_ : primary_) = key;
    chosen_ = true;
    added = true;
  }
  sodium_memzero(key.data(), key.size());
  return added;
}

std::vector<MasterKey> MasterKeys::candidates() {
  std::lock_guard guard(lock_);
  choose();
  std::vector<MasterKey> keys;
  if (primary_) keys.push_back(*primary_);
  if (secondary_) keys.push_back(*secondary_);
  return keys;
}

}  // namespace kestro
