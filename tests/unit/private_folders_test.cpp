#include "platform/posix/private_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/posix/files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A scratch folder standing in for a home, and the widest umask a user may have set: what the
// program makes must still be its user's alone.
class PrivateFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    home = fs::temp_directory_path() / ("kestro-private-folders-test-" + std::to_string(random()));
    fs::create_directories(home);
    saved_umask_ = umask(0);
  }
  void TearDown() override {
    umask(saved_umask_);
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  fs::path home;

 private:
  mode_t saved_umask_ = 0;
};

TEST_F(PrivateFoldersTest, MissingFoldersAreMadeForTheUserAloneAndExistingOnesKeepTheirMode) {
  fs::create_directories(home / ".local");
  fs::permissions(home / ".local", fs::perms(0755));
  ASSERT_TRUE(make_private_folders((home / ".local/share/kestro").string()));
  EXPECT_EQ(mode_of(home / ".local"), 0755u);
  EXPECT_EQ(mode_of(home / ".local/share"), 0700u);
  EXPECT_EQ(mode_of(home / ".local/share/kestro"), 0700u);
  // Made again: nothing changes, nothing fails.
  ASSERT_TRUE(make_private_folders((home / ".local/share/kestro").string()));
  EXPECT_EQ(mode_of(home / ".local/share/kestro"), 0700u);
}

TEST_F(PrivateFoldersTest, AFileInAFoldersPlaceIsAnError) {
  std::ofstream(home / "data") << "x";
  auto made = make_private_folders((home / "data/kestro").string());
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("is not a folder"), std::string::npos) << made.error();
}

// An autostart entry written where ~/.config did not exist yet: the folders it needed were
// writable by every account, so anyone could have put an entry of theirs beside it.
TEST_F(PrivateFoldersTest, AFileWrittenWholeMakesItsMissingFoldersPrivate) {
  const fs::path entry = home / ".config/autostart/kestro.desktop";
  ASSERT_TRUE(write_file_atomically(entry.string(), "[Desktop Entry]\n", 0644));
  EXPECT_EQ(mode_of(home / ".config"), 0700u);
  EXPECT_EQ(mode_of(home / ".config/autostart"), 0700u);
  EXPECT_EQ(mode_of(entry), 0644u);
}

// The program's own data or cache folder left by a start under a wide umask is narrowed; one
// that others may only read is the user's choice and stays.
TEST_F(PrivateFoldersTest, TheProgramsOwnFolderIsNarrowedOnlyWhenOthersMayWriteInIt) {
  struct Case {
    unsigned before;
    unsigned after;
  };
  for (const Case& c :
       {Case{0777, 0700}, Case{0775, 0700}, Case{0757, 0700}, Case{0755, 0755}, Case{0700, 0700}}) {
    const fs::path own = home / ("kestro-" + std::to_string(c.before));
    fs::create_directories(own);
    fs::permissions(own, fs::perms(c.before));
    ASSERT_TRUE(make_own_private_folder(own.string()));
    EXPECT_EQ(mode_of(own), c.after) << std::oct << c.before;
  }
  const fs::path fresh = home / "fresh/kestro";
  ASSERT_TRUE(make_own_private_folder(fresh.string()));
  EXPECT_EQ(mode_of(home / "fresh"), 0700u);
  EXPECT_EQ(mode_of(fresh), 0700u);
}

}  // namespace
}  // namespace kestro
