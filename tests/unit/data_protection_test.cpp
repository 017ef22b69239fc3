#include "platform/linux/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace kestro {
namespace {

// A key store in memory that answers as told and records saves.
class MemoryStore : public KeyStore {
 public:
  explicit MemoryStore(Lookup answer, std::optional<MasterKey> key = std::nullopt,
                       bool saves = true)
      : answer_(answer), key_(key), saves_(saves) {}
  Lookup load(MasterKey& key) override {
    if (answer_ == Lookup::Found) key = *key_;
    return answer_;
  }
  Result<void> save(const MasterKey& key) override {
    if (!saves_) return make_error("the memory store refuses");
    key_ = key;
    ++saved;
    return success();
  }
  int saved = 0;

 private:
  Lookup answer_;
  std::optional<MasterKey> key_;
  bool saves_;
};

MasterKey key_of(std::uint8_t fill) {
  MasterKey key;
  key.fill(fill);
  return key;
}

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using Lookup = KeyStore::Lookup;

TEST(MasterKeys, ChoosesTheKeyByWhereOneIsKept) {
  struct Case {
    const char* name;
    Lookup service;
    Lookup file;
    bool service_saves;
    std::optional<std::uint8_t> primary;  // the fill of the chosen key; nullopt: a new key
    int service_saved;
    int file_saved;
    bool has_key;
  };
  const Case cases[] = {
      {"service has one", Lookup::Found, Lookup::Absent, true, 0x11, 0, 0, true},
      {"service answers, file has one", Lookup::Absent, Lookup::Found, true, 0x22, 0, 0, true},
      {"both have one: service first", Lookup::Found, Lookup::Found, true, 0x11, 0, 0, true},
      {"none yet: into the service", Lookup::Absent, Lookup::Absent, true, std::nullopt, 1, 0,
       true},
      {"service refuses to store", Lookup::Absent, Lookup::Absent, false, std::nullopt, 0, 1, true},
      {"no service: into the file", Lookup::Unavailable, Lookup::Absent, true, std::nullopt, 0, 1,
       true},
      {"no service, file unreadable", Lookup::Unavailable, Lookup::Unavailable, true, std::nullopt,
       0, 0, false},
      // What a damaged file sealed is lost; without a new key every key entered from now on
      // would be lost at the next start too.
      {"no service, file damaged: a new key into the file", Lookup::Unavailable, Lookup::Damaged,
       true, std::nullopt, 0, 1, true},
      {"service answers, file damaged: a new key into the service", Lookup::Absent, Lookup::Damaged,
       true, std::nullopt, 1, 0, true},
  };
  for (const auto& c : cases) {
    auto service = std::make_unique<MemoryStore>(c.service, key_of(0x11), c.service_saves);
    auto file = std::make_unique<MemoryStore>(c.file, key_of(0x22));
    MemoryStore* service_store = service.get();
    MemoryStore* file_store = file.get();
    MasterKeys keys(std::move(service), std::move(file));
    auto chosen = keys.primary();
    EXPECT_EQ(chosen.ok(), c.has_key) << c.name;
    std::optional<MasterKey> primary;
    if (chosen) primary = chosen.value();
    if (c.primary) {
      EXPECT_EQ(primary, key_of(*c.primary)) << c.name;
    } else if (primary) {
      EXPECT_NE(primary, key_of(0x11)) << c.name;
      EXPECT_NE(primary, key_of(0x22)) << c.name;
    }
    EXPECT_EQ(service_store->saved, c.service_saved) << c.name;
    EXPECT_EQ(file_store->saved, c.file_saved) << c.name;
    if (primary) {
      EXPECT_EQ(keys.primary().value(), *primary) << c.name << ": chosen once";
    }
  }
}

TEST(DataProtection, SealsAndOpensOnlyWithTheSameKeyAndContext) {
  MasterKeys keys(std::make_unique<MemoryStore>(Lookup::Found, key_of(1)),
                  std::make_unique<MemoryStore>(Lookup::Absent));
  DataProtection protection(keys);
  std::string secret = "sk-ключ-🔑";
  auto sealed = protection.protect(bytes(secret), "context");
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  const Bytes blob = sealed.value();
  EXPECT_EQ(blob.size(), 1 + 24 + secret.size() + 16);
  auto opened = protection.unprotect(blob, "context");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::string(opened->begin(), opened->end()), secret);
  EXPECT_NE(protection.protect(bytes(secret), "context").value(), blob)
      << "a fresh nonce every time";

  EXPECT_FALSE(protection.unprotect(blob, "other context").has_value());
  Bytes altered = blob;
  altered.back() ^= 1;
  EXPECT_FALSE(protection.unprotect(altered, "context").has_value());
  EXPECT_FALSE(protection.unprotect(Bytes{}, "context").has_value());
  EXPECT_FALSE(protection.unprotect(Bytes(40, 0), "context").has_value());

  MasterKeys other_user(std::make_unique<MemoryStore>(Lookup::Found, key_of(2)),
                        std::make_unique<MemoryStore>(Lookup::Absent));
  EXPECT_FALSE(DataProtection(other_user).unprotect(blob, "context").has_value());
}

TEST(DataProtection, DataSealedUnderTheOtherStoresKeyStillOpens) {
  MasterKeys file_only(std::make_unique<MemoryStore>(Lookup::Unavailable),
                       std::make_unique<MemoryStore>(Lookup::Found, key_of(7)));
  auto blob = DataProtection(file_only).protect(bytes("old"), "c");
  ASSERT_TRUE(blob.ok());
  // Later the Secret Service answers with its own key; the file's key still opens old data.
  MasterKeys both(std::make_unique<MemoryStore>(Lookup::Found, key_of(9)),
                  std::make_unique<MemoryStore>(Lookup::Found, key_of(7)));
  auto opened = DataProtection(both).unprotect(blob.value(), "c");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "old");
}

// A Secret Service that does not answer at first and answers with its key later.
class LateStore : public KeyStore {
 public:
  explicit LateStore(MasterKey key) : key_(key) {}
  Lookup load(MasterKey& key) override {
    ++asked;
    if (!answering) return Lookup::Unavailable;
    key = key_;
    return Lookup::Found;
  }
  Result<void> save(const MasterKey&) override { return make_error("late"); }
  bool answering = false;
  int asked = 0;

 private:
  MasterKey key_;
};

TEST(DataProtection, DataSealedUnderTheSecretServicesKeyOpensOnceItAnswersAgain) {
  MasterKeys earlier_run(std::make_unique<MemoryStore>(Lookup::Found, key_of(9)),
                         std::make_unique<MemoryStore>(Lookup::Absent));
  const Bytes sealed = DataProtection(earlier_run).protect(bytes("from the keyring"), "c").value();

  for (auto ask_again_after :
       {std::chrono::milliseconds(0), std::chrono::milliseconds(3'600'000)}) {
    auto late = std::make_unique<LateStore>(key_of(9));
    LateStore* service = late.get();
    MasterKeys keys(std::move(late), std::make_unique<MemoryStore>(Lookup::Found, key_of(7)),
                    ask_again_after);
    DataProtection protection(keys);
    EXPECT_FALSE(protection.unprotect(sealed, "c").has_value()) << "the service is stalled";
    service->answering = true;
    auto opened = protection.unprotect(sealed, "c");
    if (ask_again_after.count() == 0) {
      ASSERT_TRUE(opened.has_value()) << "asked again, it answers with its key";
      EXPECT_EQ(std::string(opened->begin(), opened->end()), "from the keyring");
      EXPECT_EQ(keys.primary().value(), key_of(7))
          << "new data stays under the key chosen at start";
      const int asked = service->asked;
      EXPECT_TRUE(protection.unprotect(sealed, "c").has_value());
      EXPECT_EQ(service->asked, asked) << "a service that answered is not asked again";
    } else {
      EXPECT_FALSE(opened.has_value()) << "not asked again before the pause is over";
      EXPECT_EQ(service->asked, 1);
    }
  }
}

class FileKeyStoreTest : public ::testing::Test {
 protected:
  FileKeyStoreTest() {
    char pattern[] = "/tmp/kestro-key.XXXXXX";
    root_ = mkdtemp(pattern);
    path_ = root_ + "/data/kestro/master.key";
  }
  ~FileKeyStoreTest() override { std::filesystem::remove_all(root_); }
  std::string root_;
  std::string path_;
};

TEST_F(FileKeyStoreTest, KeepsTheKeyReadableOnlyByTheUserAndNeverReplacesIt) {
  auto store = make_file_key_store(path_);
  MasterKey key{};
  EXPECT_EQ(store->load(key), Lookup::Absent);
  ASSERT_TRUE(store->save(key_of(5)));
  struct stat file {};
  struct stat directory {};
  ASSERT_EQ(stat(path_.c_str(), &file), 0);
  ASSERT_EQ(stat((root_ + "/data/kestro").c_str(), &directory), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(directory.st_mode & 0777, 0700u);
  EXPECT_EQ(store->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(5));

  EXPECT_FALSE(store->save(key_of(6))) << "an existing key is never overwritten";
  EXPECT_EQ(store->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(5));
}

TEST_F(FileKeyStoreTest, AKeyOthersCouldReadIsNarrowedBeforeItIsUsed) {
  ASSERT_TRUE(make_file_key_store(path_)->save(key_of(4)));
  const std::string folder = root_ + "/data/kestro";
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  MasterKey key{};
  EXPECT_EQ(make_file_key_store(path_)->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(4));
  struct stat file {};
  struct stat directory {};
  ASSERT_EQ(stat(path_.c_str(), &file), 0);
  ASSERT_EQ(stat(folder.c_str(), &directory), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(directory.st_mode & 0777, 0700u);
}

TEST_F(FileKeyStoreTest, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  auto store = make_file_key_store(path_);
  ASSERT_TRUE(store->save(key_of(4)));
  const std::string folder = root_ + "/data/kestro";
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  MasterKey key{};
  EXPECT_EQ(store->load(key), Lookup::Unavailable);
  EXPECT_FALSE(make_file_key_store(folder + "/second.key")->save(key_of(5)));
}

std::string contents_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(FileKeyStoreTest, AFileOfTheWrongSizeIsDamagedAndSetAsideNeverDeleted) {
  std::filesystem::create_directories(root_ + "/data/kestro");
  std::ofstream(path_) << "short";
  auto store = make_file_key_store(path_);
  MasterKey key{};
  EXPECT_EQ(store->load(key), Lookup::Damaged);

  ASSERT_TRUE(store->save(key_of(8)));
  EXPECT_EQ(store->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(8));
  EXPECT_EQ(contents_of(path_ + ".damaged"), "short");

  // Damaged again: the first one set aside stays as it was.
  std::filesystem::remove(path_);
  std::ofstream(path_) << "";
  ASSERT_TRUE(store->save(key_of(9)));
  EXPECT_EQ(store->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(9));
  EXPECT_EQ(contents_of(path_ + ".damaged"), "short");
  EXPECT_TRUE(std::filesystem::exists(path_ + ".damaged-2"));
}

// What the first look at an entry found: its kind, without following a link.
std::filesystem::file_type kind_at(const std::string& path) {
  return std::filesystem::symlink_status(path).type();
}

// Whatever is in the key's place and cannot be this user's key is looked at without being
// followed or waited on, and named; saving a new key moves it aside, so keys can be sealed
// again. A link moves as a link: what it points to is left as it was.
TEST_F(FileKeyStoreTest, AnythingButAKeyInTheKeysPlaceIsNamedAndSetAsideForANewKey) {
  using Kind = std::filesystem::file_type;
  struct Case {
    const char* name;
    std::function<void(const std::string& place, const std::string& elsewhere)> make;
    const char* problem;
    Kind kind;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"a link to a key-sized file",
       [](const std::string& place, const std::string& elsewhere) {
         std::ofstream(elsewhere) << std::string(32, 'k');
         std::filesystem::create_symlink(elsewhere, place);
       },
       "is a symbolic link", Kind::symlink},
      {"a link to nothing",
       [](const std::string& place, const std::string& elsewhere) {
         std::filesystem::create_symlink(elsewhere, place);
       },
       "is a symbolic link", Kind::symlink},
      {"a named pipe",
       [](const std::string& place, const std::string&) {
         ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
       },
       "is a named pipe (FIFO)", Kind::fifo},
      {"a folder",
       [](const std::string& place, const std::string&) {
         std::filesystem::create_directory(place);
       },
       "is a folder", Kind::directory},
      {"another user's key-sized file",
       [](const std::string& place, const std::string&) {
         std::ofstream(place) << std::string(32, 'k');
         ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
       },
       "belongs to another user (uid 65534)", Kind::regular, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ + "/data/kestro");
    const std::string elsewhere = root_ + "/elsewhere.key";
    c.make(path_, elsewhere);
    auto store = make_file_key_store(path_);

    MasterKey key{};
    auto looked = std::async(std::launch::async, [&] { return store->load(key); });
    if (looked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Lets a reader stuck on the pipe go, so the test can report it.
      close(open(path_.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "the load waited on what is in the key's place";
    }
    EXPECT_EQ(looked.get(), Lookup::Damaged);
    EXPECT_EQ(store->problem(), "the master key file " + path_ + " " + c.problem);

    auto saved = store->save(key_of(8));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(store->load(key), Lookup::Found);
    EXPECT_EQ(key, key_of(8));
    EXPECT_EQ(kind_at(path_ + ".damaged"), c.kind) << "set aside as it was";
    if (c.kind == Kind::symlink) {
      EXPECT_EQ(std::filesystem::read_symlink(path_ + ".damaged"), elsewhere);
    }
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(contents_of(elsewhere), std::string(32, 'k')) << "what a link points to stays";
    }
  }
}

// When the key's place cannot be cleared, sealing fails with the file or folder and what is
// wrong with it, never with a bare "failed".
TEST_F(FileKeyStoreTest, AKeyPlaceThatCannotBeClearedNamesTheFileAndWhatIsWrong) {
  const std::string folder = root_ + "/data/kestro";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(root_ + "/elsewhere", path_);
  std::string expected;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    expected = "the folder " + folder + " belongs to another user (uid 65534)";
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    expected = "the master key file " + path_ +
               " is a symbolic link and cannot be moved aside: Permission denied";
  }
  MasterKeys keys(std::make_unique<MemoryStore>(Lookup::Unavailable), make_file_key_store(path_));
  auto sealed = DataProtection(keys).protect(bytes("k"), "c");
  chmod(folder.c_str(), 0700);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error(), expected);
}

TEST_F(FileKeyStoreTest, AFolderLinkedElsewhereByTheUserKeepsTheKey) {
  // The data folder moved to another disk and linked back in its place.
  const std::string moved = root_ + "/other disk/kestro";
  std::filesystem::create_directories(moved);
  std::filesystem::create_directories(root_ + "/data");
  std::filesystem::create_directory_symlink(moved, root_ + "/data/kestro");

  ASSERT_TRUE(make_file_key_store(path_)->save(key_of(3)));
  MasterKey key{};
  EXPECT_EQ(make_file_key_store(path_)->load(key), Lookup::Found);
  EXPECT_EQ(key, key_of(3));
  EXPECT_EQ(contents_of(moved + "/master.key").size(), key.size());
  EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/data/kestro"));
}

TEST_F(FileKeyStoreTest, AFolderLinkOfAnotherUserOrToAnotherUsersFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a link or folder to another user needs root";
  const std::string moved = root_ + "/other disk/kestro";
  std::filesystem::create_directories(moved);
  std::filesystem::create_directories(root_ + "/data");
  const std::string link = root_ + "/data/kestro";
  std::filesystem::create_directory_symlink(moved, link);
  ASSERT_TRUE(make_file_key_store(path_)->save(key_of(3)));

  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  MasterKey key{};
  EXPECT_EQ(make_file_key_store(path_)->load(key), Lookup::Unavailable)
      << "a link someone else made";

  ASSERT_EQ(lchown(link.c_str(), geteuid(), getegid()), 0);
  ASSERT_EQ(chown(moved.c_str(), 65534, 65534), 0);
  EXPECT_EQ(make_file_key_store(path_)->load(key), Lookup::Unavailable)
      << "a folder someone else owns";
}

TEST(MasterKeyPath, WithoutAHomeVariableTheKeyStaysInTheAccountsHome) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    unsetenv(name);
  }
  const std::string path = default_master_key_path();
  for (const Saved& variable : saved) {
    if (variable.value) setenv(variable.name, variable.value->c_str(), 1);
  }
  EXPECT_NE(path, "/.local/share/kestro/master.key") << "not in the root folder";
  EXPECT_TRUE(path.ends_with("/.local/share/kestro/master.key")) << path;
  EXPECT_GT(path.size(), std::string("/.local/share/kestro/master.key").size()) << path;
}

}  // namespace
}  // namespace kestro
