#include "platform/linux/master_key.hpp"

#include <errno.h>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "core/log_line.hpp"

namespace kestro {
namespace {

constexpr off_t kKeySize = static_cast<off_t>(MasterKey{}.size());

std::string system_words(int error) {
  return std::strerror(error);
}

// What is found where a file of ours belongs, in the words a directory listing uses.
std::string kind_of(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  return "a file";
}

// Why an entry in the key's place cannot be a key of this user's; nothing when it can.
std::optional<std::string> what_is_wrong(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return "is " + kind_of(info);
  if (info.st_uid != geteuid()) {
    return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if (info.st_size != kKeySize) {
    return "is " + std::to_string(info.st_size) + " bytes long where a key has " +
           std::to_string(kKeySize) + " (damaged)";
  }
  return std::nullopt;
}

struct OpenedFolder {
  int fd = -1;
  bool missing = false;
  std::string problem;  // when it could not be opened and is not missing
};

// The key's folder. A folder that others may read or enter is narrowed to 0700 (a folder
// restored from a backup often comes back 0755); one that belongs to someone else is refused,
// since its owner could swap the key. A link in the folder's place is followed only when it is
// the user's own: a data folder moved to another disk and linked back is common, and refusing it
// would leave every key entered unsealable, so each would be gone after a restart. Where it leads
// must still be a folder of the user's.
OpenedFolder open_private_directory(const std::string& directory) {
  OpenedFolder folder;
  const std::string named = "the folder " + directory + " ";
  struct stat entry {};
  if (lstat(directory.c_str(), &entry) != 0) {
    folder.missing = errno == ENOENT;
    folder.problem = named + "cannot be examined: " + system_words(errno);
    return folder;
  }
  if (S_ISLNK(entry.st_mode) && entry.st_uid != geteuid()) {
    folder.problem =
        named + "is a symbolic link of another user (uid " + std::to_string(entry.st_uid) + ")";
    return folder;
  }
  const bool own_link = S_ISLNK(entry.st_mode);
  // O_DIRECTORY refuses a named pipe before it is opened, so nothing here waits for a writer.
  int fd = open(directory.c_str(),
                O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (own_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    folder.missing = errno == ENOENT;
    folder.problem = named + (errno == ENOTDIR ? std::string("is not a folder")
                                               : "cannot be opened: " + system_words(errno));
    return folder;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
    folder.problem = named + "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    close(fd);
    return folder;
  }
  if ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    folder.problem =
        named + "is open to other users and could not be made private: " + system_words(errno);
    close(fd);
    return folder;
  }
  folder.fd = fd;
  return folder;
}

// Renames an entry without ever replacing one: false with errno EEXIST when the name is taken.
bool rename_without_replacing(int dir_fd, const std::string& from, const std::string& to) {
  if (renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: link() never replaces either (a link itself is
  // linked, not followed; a folder cannot be linked and stays where it is).
  if (linkat(dir_fd, from.c_str(), dir_fd, to.c_str(), 0) != 0) return false;
  unlinkat(dir_fd, from.c_str(), 0);
  return true;
}

class FileKeyStore : public KeyStore {
 public:
  explicit FileKeyStore(std::string path) : path_(std::move(path)) {
    const std::size_t slash = path_.find_last_of('/');
    directory_ = slash == std::string::npos ? "." : path_.substr(0, slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }

  // Nothing in the key's place is followed or waited for: the entry is looked at before it is
  // opened, and opened only when it is a file, without following a link and without blocking
  // (a named pipe put there in between would otherwise hold every secret command for good). A
  // key file that others can read is narrowed to 0600 and used: refusing it would make every
  // secret sealed under it unreadable, and whoever could read it has read it already.
  Lookup load(MasterKey& key) override {
    problem_.clear();
    OpenedFolder folder = open_private_directory(directory_);
    if (folder.fd < 0) {
      if (folder.missing) return Lookup::Absent;
      problem_ = folder.problem;
      return Lookup::Unavailable;
    }
    struct stat entry {};
    if (fstatat(folder.fd, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      close(folder.fd);
      if (error == ENOENT) return Lookup::Absent;
      problem_ = file_named() + "cannot be examined: " + system_words(error);
      return Lookup::Unavailable;
    }
    if (auto wrong = what_is_wrong(entry)) {
      close(folder.fd);
      problem_ = file_named() + *wrong;
      return Lookup::Damaged;
    }
    int fd =
        openat(folder.fd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int open_error = errno;
    close(folder.fd);
    if (fd < 0) {
      problem_ = file_named() + "cannot be opened: " + system_words(open_error);
      return Lookup::Unavailable;
    }
    // Swapped between the look and the open: judged by what was opened.
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_dev != entry.st_dev || info.st_ino != entry.st_ino) {
      close(fd);
      problem_ = file_named() + "changed while it was being opened";
      return Lookup::Unavailable;
    }
    if (auto wrong = what_is_wrong(info)) {
      close(fd);
      problem_ = file_named() + *wrong;
      return Lookup::Damaged;
    }
    if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
      problem_ = file_named() +
                 "is open to other users and could not be made private: " + system_words(errno);
      close(fd);
      return Lookup::Unavailable;
    }
    const ssize_t got = ::read(fd, key.data(), key.size());
    const int read_error = errno;
    close(fd);
    if (got == static_cast<ssize_t>(key.size())) return Lookup::Found;
    problem_ = file_named() + "cannot be read: " +
               (got < 0 ? system_words(read_error) : std::string("it ended early"));
    return Lookup::Unavailable;
  }

  Result<void> save(const MasterKey& key) override {
    if (auto made = make_directories(directory_); !made) return made;
    OpenedFolder folder = open_private_directory(directory_);
    if (folder.fd < 0) return make_error(folder.problem);
    auto aside = set_aside_if_no_key(folder.fd);
    if (!aside) {
      close(folder.fd);
      return std::move(aside).take_error();
    }
    std::string temporary = name_ + ".new";
    unlinkat(folder.fd, temporary.c_str(), 0);
    int fd = openat(folder.fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    Result<void> placed =
        make_error(file_named() + "cannot be written in its folder: " + system_words(errno));
    if (fd >= 0) {
      const bool written =
          write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
      const int write_error = errno;
      close(fd);
      // link() refuses to replace an existing entry: a key once kept is never overwritten.
      if (!written) {
        placed = make_error(file_named() + "cannot be written: " + system_words(write_error));
      } else if (linkat(folder.fd, temporary.c_str(), folder.fd, name_.c_str(), 0) != 0) {
        placed = make_error(file_named() + (errno == EEXIST
                                                ? std::string("already holds a key")
                                                : "cannot be written: " + system_words(errno)));
      } else {
        placed = success();
      }
      unlinkat(folder.fd, temporary.c_str(), 0);
    }
    close(folder.fd);
    if (placed && !set_aside_as_.empty()) {
      log_line("Backend", "The master key file " + path_ + " " + set_aside_because_ +
                              ": it was moved to " + directory_ + "/" + set_aside_as_ +
                              " and a new master key took its place; API keys saved under the "
                              "old one have to be entered again");
    }
    set_aside_as_.clear();
    return placed;
  }

  std::string problem() const override { return problem_; }

 private:
  std::string file_named() const { return "the master key file " + path_ + " "; }

  // Whatever is in the key's place and cannot be a key of this user's moves to the first free
  // "<name>.damaged[-N]"; the rename never replaces, so nothing set aside before is lost. A link
  // moves as a link: what it points to is left alone.
  Result<void> set_aside_if_no_key(int dir_fd) {
    struct stat info {};
    if (fstatat(dir_fd, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return success();
    auto wrong = what_is_wrong(info);
    if (!wrong) return success();  // a key: link() below refuses to replace it
    for (int attempt = 1; attempt <= 100; ++attempt) {
      std::string aside = name_ + ".damaged";
      if (attempt > 1) aside += "-" + std::to_string(attempt);
      if (rename_without_replacing(dir_fd, name_, aside)) {
        set_aside_as_ = aside;
        set_aside_because_ = *wrong;
        return success();
      }
      if (errno != EEXIST) {
        return make_error(file_named() + *wrong +
                          " and cannot be moved aside: " + system_words(errno));
      }
    }
    return make_error(file_named() + *wrong + " and cannot be moved aside: " + directory_ +
                      " already holds 100 damaged keys");
  }

  static Result<void> make_directories(const std::string& directory) {
    std::string partial;
    std::size_t start = 0;
    while (start < directory.size()) {
      std::size_t next = directory.find('/', start + 1);
      partial = directory.substr(0, next);
      if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        return make_error("the folder " + partial + " cannot be made: " + system_words(errno));
      }
      if (next == std::string::npos) break;
      start = next;
    }
    return success();
  }

  std::string path_;
  std::string directory_;
  std::string name_;
  std::string problem_;
  std::string set_aside_as_;
  std::string set_aside_because_;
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

  Result<void> save(const MasterKey& key) override {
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
    if (stored.value_or(false)) return success();
    return make_error("the Secret Service did not take the key");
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
    // $HOME unset that is the account's home, never "/.local/share" at the root.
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
  problem_.clear();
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
    if (in_service == KeyStore::Lookup::Absent && secret_service_->save(key)) {
      primary_ = key;
    } else if (auto saved = file_->save(key); saved) {
      primary_ = key;
    } else {
      problem_ = saved.error();
    }
  } else if (!primary_) {
    problem_ = file_->problem();
  }
  if (!primary_ && problem_.empty()) {
    problem_ = "no master key could be read or kept, in the Secret Service or in a file";
  }
  sodium_memzero(key.data(), key.size());
  sodium_memzero(file_key.data(), file_key.size());
  // A key that could be had from neither store is not remembered as missing: the next use asks
  // again.
  chosen_ = primary_.has_value();
}

Result<MasterKey> MasterKeys::primary() {
  std::lock_guard guard(lock_);
  choose();
  if (!primary_) return make_error(problem_);
  return *primary_;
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
