#include "platform/posix/own_environment.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/processes.hpp"

namespace kestro {
namespace {

bool has_entry(const std::vector<std::string>& environment, const std::string& entry) {
  return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

bool names(const std::vector<std::string>& environment, const std::string& name) {
  return std::any_of(environment.begin(), environment.end(),
                     [&](const std::string& entry) { return entry.starts_with(name + "="); });
}

// What this process sets for itself stays here; what it found set is the user's and is passed on.
TEST(OwnEnvironment, ReachesThisProcessButNotTheProgramsItStarts) {
  unsetenv("KESTRO_TEST_OWN_SETTING");
  setenv("KESTRO_TEST_USERS_SETTING", "theirs", 1);
  setenv("KESTRO_TEST_OWN_SETTING_LONGER", "unrelated", 1);

  set_own_environment("KESTRO_TEST_OWN_SETTING", "1");
  set_own_environment("KESTRO_TEST_USERS_SETTING", "ours");

  ASSERT_NE(std::getenv("KESTRO_TEST_OWN_SETTING"), nullptr);
  EXPECT_STREQ(std::getenv("KESTRO_TEST_OWN_SETTING"), "1");
  EXPECT_STREQ(std::getenv("KESTRO_TEST_USERS_SETTING"), "theirs");

  const std::vector<std::string> child = child_environment();
  EXPECT_FALSE(names(child, "KESTRO_TEST_OWN_SETTING"));
  EXPECT_TRUE(has_entry(child, "KESTRO_TEST_USERS_SETTING=theirs"));
  // Only the exact name is left out, not every variable it begins.
  EXPECT_TRUE(has_entry(child, "KESTRO_TEST_OWN_SETTING_LONGER=unrelated"));
  EXPECT_TRUE(names(child, "PATH"));
}

// A started program sees the environment without this process's own settings.
TEST(OwnEnvironment, IsLeftOutOfASpawnedProgramsEnvironment) {
  unsetenv("KESTRO_TEST_SPAWN_SETTING");
  set_own_environment("KESTRO_TEST_SPAWN_SETTING", "1");
  const std::string out =
      testing::TempDir() + "kestro-own-environment-" + std::to_string(::getpid()) + ".txt";
  std::remove(out.c_str());
  ASSERT_TRUE(spawn_detached(
      {"/bin/sh", "-c", "env > '" + out + ".part' && mv '" + out + ".part' '" + out + "'"}));
  std::string seen;
  for (int attempt = 0; attempt < 500 && seen.empty(); ++attempt) {
    if (FILE* file = std::fopen(out.c_str(), "r")) {
      char buffer[4096];
      size_t read = 0;
      while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) seen.append(buffer, read);
      std::fclose(file);
    } else {
      ::usleep(20'000);
    }
  }
  std::remove(out.c_str());
  ASSERT_FALSE(seen.empty()) << "the started program wrote nothing";
  EXPECT_EQ(seen.find("KESTRO_TEST_SPAWN_SETTING="), std::string::npos);
  EXPECT_NE(seen.find("PATH="), std::string::npos);
}

}  // namespace
}  // namespace kestro
