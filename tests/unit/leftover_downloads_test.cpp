#include "commands/leftover_downloads.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A private temporary directory standing in for the user's, and one outside it whose content
// must survive whatever links point at it.
class LeftoverDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root = fs::temp_directory_path() / ("kestro-cleanup-test-" + std::to_string(random()));
    temp = root / "tmp";
    outside = root / "outside";
    fs::create_directories(temp);
    fs::create_directories(outside / "keep");
    touch(outside / "keep" / "precious.txt");
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    (void)log();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string log() {
    if (!captured_) log_ = ::testing::internal::GetCapturedStdout();
    captured_ = true;
    return log_;
  }

  static void touch(const fs::path& path) { std::ofstream(path) << "x"; }

  // A download folder with a file and a nested folder in it.
  void download_dir(const std::string& name) {
    fs::create_directories(temp / name / "nested");
    touch(temp / name / "package.tar.gz");
    touch(temp / name / "nested" / "part");
  }

  unsigned cleanup() { return cleanup_leftover_update_downloads("Kestro", temp.string()); }

  fs::path root, temp, outside;

 private:
  std::string log_;
  bool captured_ = false;
};

TEST(LeftoverDownloadName, PrefixAndMarkerInAnyLetterCase) {
  const std::pair<const char*, bool> cases[] = {
      {"kestro-0.3.1-updater-x7Qp", true},
      {"KESTRO-0.3.1-UPDATER-X7QP", true},
      {"Kestro-x-updater-", true},
      {"kestro--updater-", true},         // the marker may share the prefix's hyphen
      {"\u212aestro-1-updater-a", true},  // Kelvin sign: lower-cases to "k"
      {"my-kestro-0.3.1-updater-x", false},
      {"kestro-0.3.1-updaterx", false},
      {"kestro-0.3.1-updater", false},
      {"kestro0.3.1-updater-x", false},
      {"kestro-0.3.1-update-x", false},
      {"other-0.3.1-updater-x", false},
      {"kestro-\xff-updater-x", true},  // undecodable bytes do not stop the match
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(is_leftover_download_name("Kestro", name), expected) << name;
  }
}

TEST_F(LeftoverDownloadsTest, RemovesMatchingFoldersWhateverTheirCaseAndLogsTheCount) {
  download_dir("kestro-0.3.1-updater-a1b2");
  download_dir("KESTRO-0.3.0-UPDATER-Z9");
  EXPECT_EQ(cleanup(), 2u);
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(log(), "[Kestro Backend] Removed 2 leftover update download(s)\n");
}

TEST_F(LeftoverDownloadsTest, LeavesFilesNearMissesAndLinks) {
  touch(temp / "kestro-0.3.1-updater-file");
  download_dir("my-kestro-0.3.1-updater-a");
  download_dir("kestro-0.3.1-updaterx");
  fs::create_directory_symlink(outside / "keep", temp / "kestro-0.3.1-updater-link");
  EXPECT_EQ(cleanup(), 0u);
  EXPECT_TRUE(fs::exists(temp / "kestro-0.3.1-updater-file"));
  EXPECT_TRUE(fs::exists(temp / "my-kestro-0.3.1-updater-a" / "package.tar.gz"));
  EXPECT_TRUE(fs::exists(temp / "kestro-0.3.1-updaterx" / "nested" / "part"));
  EXPECT_TRUE(fs::is_symlink(temp / "kestro-0.3.1-updater-link"));
  EXPECT_TRUE(fs::exists(outside / "keep" / "precious.txt"));
  EXPECT_EQ(log(), "");
}

TEST_F(LeftoverDownloadsTest, NeverFollowsALinkInsideALeftoverFolder) {
  download_dir("kestro-0.3.1-updater-deep");
  fs::create_directory_symlink(outside / "keep", temp / "kestro-0.3.1-updater-deep" / "dir-link");
  fs::create_directory_symlink(outside / "keep",
                               temp / "kestro-0.3.1-updater-deep" / "nested" / "deeper-link");
  fs::create_symlink(outside / "keep" / "precious.txt",
                     temp / "kestro-0.3.1-updater-deep" / "file-link");
  EXPECT_EQ(cleanup(), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "kestro-0.3.1-updater-deep")));
  EXPECT_TRUE(fs::exists(outside / "keep" / "precious.txt"));
}

TEST_F(LeftoverDownloadsTest, AFolderThatCannotBeRemovedIsSkippedAndNotCounted) {
  if (geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  download_dir("kestro-0.3.1-updater-locked");
  download_dir("kestro-0.3.1-updater-free");
  fs::permissions(temp / "kestro-0.3.1-updater-locked" / "nested",
                  fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(cleanup(), 1u);
  EXPECT_TRUE(fs::exists(temp / "kestro-0.3.1-updater-locked" / "nested" / "part"));
  EXPECT_FALSE(fs::exists(temp / "kestro-0.3.1-updater-free"));
  fs::permissions(temp / "kestro-0.3.1-updater-locked" / "nested", fs::perms::owner_all);
  EXPECT_EQ(log(), "[Kestro Backend] Removed 1 leftover update download(s)\n");
}

// A folder of the same file system bind-mounted into a leftover folder, and over a whole
// leftover folder: neither bind mount's files may go. Mounting needs root (CI runs as root).
TEST_F(LeftoverDownloadsTest, NeverEntersAMountInsideOrOverALeftoverFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  download_dir("kestro-0.3.1-updater-inner");
  const fs::path inner = temp / "kestro-0.3.1-updater-inner" / "nested" / "mounted";
  const fs::path over = temp / "kestro-0.3.1-updater-over";
  fs::create_directories(inner);
  fs::create_directories(over);
  if (mount((outside / "keep").c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mounts are not allowed here";
  }
  ASSERT_EQ(mount((outside / "keep").c_str(), over.c_str(), nullptr, MS_BIND, nullptr), 0);
  download_dir("kestro-0.3.1-updater-plain");

  const unsigned removed = cleanup();
  const bool kept = fs::exists(outside / "keep" / "precious.txt");
  const bool plain_gone = !fs::exists(temp / "kestro-0.3.1-updater-plain");
  umount2(inner.c_str(), MNT_DETACH);
  umount2(over.c_str(), MNT_DETACH);

  EXPECT_TRUE(kept);
  EXPECT_TRUE(plain_gone);
  EXPECT_EQ(removed, 1u);
  // What lies beside the mount inside the folder is still removed.
  EXPECT_FALSE(fs::exists(temp / "kestro-0.3.1-updater-inner" / "package.tar.gz"));
}

TEST_F(LeftoverDownloadsTest, AnEmptyOrMissingDirectoryLogsNothing) {
  EXPECT_EQ(cleanup(), 0u);
  EXPECT_EQ(cleanup_leftover_update_downloads("Kestro", (root / "missing").string()), 0u);
  EXPECT_EQ(log(), "");
}

// The download goes to /tmp when $TMPDIR names no folder, so the clean-up must look there too.
TEST_F(LeftoverDownloadsTest, ATmpdirThatNamesNoFolderMeansTmpAsForTheDownload) {
  const std::string product = "KestroCleanupTest" + std::to_string(std::random_device()());
  const fs::path left = fs::path("/tmp") / (product + "-0.3.1-updater-abc");
  fs::create_directories(left);
  touch(left / "package.tar.gz");
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  setenv("TMPDIR", (root / "missing").c_str(), 1);
  cleanup_leftover_update_downloads(product);
  if (before != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  const bool still_there = fs::exists(left);
  std::error_code ignored;
  fs::remove_all(left, ignored);
  EXPECT_FALSE(still_there);
  EXPECT_NE(log().find("Removed 1 leftover update download(s)"), std::string::npos);
}

}  // namespace
}  // namespace kestro
