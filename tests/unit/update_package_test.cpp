// The pieces of an update: version order, the manifest, minisign signatures and the package.

#include <gtest/gtest.h>

#include "shell/services/updater/minisign.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/semver.hpp"
#include "shell/services/updater/update_manifest.hpp"
#include "update_fixture.hpp"

namespace kestro {
namespace {

using testing::MinisignKeys;

TEST(SemVerTest, OrdersVersionsByTheSemanticVersioningRules) {
  const struct {
    const char* older;
    const char* newer;
  } cases[] = {
      {"0.3.1", "0.3.2"},         {"0.3.9", "0.3.10"},           {"0.9.0", "0.10.0"},
      {"1.0.0-rc.1", "1.0.0"},    {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.2", "1.0.0-alpha.10"},
      {"1.0.0-2", "1.0.0-beta"},  {"0.3.1", "v0.3.2"},
  };
  for (const auto& c : cases) {
    auto older = parse_semver(c.older);
    auto newer = parse_semver(c.newer);
    ASSERT_TRUE(older && newer) << c.older << " " << c.newer;
    EXPECT_LT(compare_semver(*older, *newer), 0) << c.older << " < " << c.newer;
    EXPECT_GT(compare_semver(*newer, *older), 0) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(compare_semver(*parse_semver("1.2.3+build.7"), *parse_semver("1.2.3")), 0);
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "v", "1..3"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

TEST(UpdateManifestTest, ReadsThisPlatformsOfferAndExplainsWhatIsMissing) {
  const std::string good = R"({"version": "0.4.0", "notes": "Faster", "pub_date": "2026-12-01T12:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://u.example/k.tar.gz",
                                   "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHg="}}})";
  auto offer = read_update_manifest(good, "linux-x86_64");
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(offer.value().version, "0.4.0");
  EXPECT_EQ(offer.value().notes, "Faster");
  EXPECT_EQ(offer.value().url, "https://u.example/k.tar.gz");
  EXPECT_EQ(offer.value().signature, "untrusted comment: x");  // Base64 is unwrapped

  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"<html>not found</html>", "the update manifest is not JSON"},
      {"[1]", "not a JSON object"},
      {R"({"version": "soon", "platforms": {}})", "no valid version"},
      {R"({"version": "0.4.0"})", "lists no platforms"},
      {R"({"version": "0.4.0", "platforms": {"windows-x86_64": {"url": "a", "signature": "b"}}})",
       "offers nothing for linux-x86_64"},
      {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"url": "a"}}})", "needs a url and a signature"},
  };
  for (const auto& c : cases) {
    auto refused = read_update_manifest(c.text, "linux-x86_64");
    ASSERT_FALSE(refused) << c.text;
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
  }
}

class MinisignTest : public ::testing::Test {
 protected:
  MinisignKeys keys = MinisignKeys::generate();
  std::string package = testing::package_of("program bytes");

  Result<void> verify(const std::string& signature_file, const std::string& message,
                      const MinisignKeys& with) {
    auto key = parse_minisign_public_key(with.public_key_file());
    EXPECT_TRUE(key) << key.error();
    auto signature = parse_minisign_signature(signature_file);
    if (!signature) return make_error(signature.error());
    return minisign_verify(key.value(), signature.value(), message);
  }
};

TEST_F(MinisignTest, AcceptsBothFormsFromTheRightKey) {
  EXPECT_TRUE(verify(keys.signature_file(package, true), package, keys));
  EXPECT_TRUE(verify(keys.signature_file(package, false), package, keys));
}

TEST_F(MinisignTest, RefusesEveryAlteration) {
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 0x01;
  const std::string signature = keys.signature_file(package);
  MinisignKeys other = MinisignKeys::generate();
  MinisignKeys same_id_other_key = MinisignKeys::generate();
  same_id_other_key.key_id = keys.key_id;

  std::string edited_comment = signature;
  edited_comment.replace(edited_comment.find("timestamp:"), 10, "timestamq:");

  const struct {
    const char* what;
    Result<void> outcome;
    const char* error;
  } cases[] = {
      {"tampered package", verify(signature, tampered, keys), "does not match"},
      {"truncated package", verify(signature, package.substr(0, package.size() - 1), keys), "does not match"},
      {"another key", verify(other.signature_file(package), package, keys), "signed with another key"},
      {"another key, same id", verify(same_id_other_key.signature_file(package), package, keys), "does not match"},
      {"edited trusted comment", verify(edited_comment, package, keys), "trusted comment has been changed"},
      {"not a signature", verify("hello", package, keys), "not a minisign signature"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.what;
    EXPECT_NE(c.outcome.error().find(c.error), std::string::npos) << c.what << ": " << c.outcome.error();
  }
}

TEST(MinisignKeyTest, TheBuiltInKeyFileIsReadAndItsIdIsTheDocumentedOne) {
  auto key = parse_minisign_public_key(
      "untrusted comment: minisign public key C52469DF2B8B0B9D\n"
      "RWSdC4sr32kkxXZ0O8UN8yJ6SDiFTrwC0vp3Zu85NkE75spjIBBEQ6Vv\n");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(minisign_key_id_text(key.value().key_id), "C52469DF2B8B0B9D");
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA\n"));
}

TEST(UpdatePackageTest, TakesOnlyTheProgramAndRefusesDamagedArchives) {
  const std::string program(70000, 'k');
  auto extracted = extract_packaged_program(testing::package_of(program));
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_EQ(extracted.value(), program);

  auto dotted = extract_packaged_program(testing::gzip(testing::tar_archive({{"./kestro", "x"}})));
  ASSERT_TRUE(dotted) << dotted.error();
  EXPECT_EQ(dotted.value(), "x");

  const std::string whole = testing::package_of(program);
  const struct {
    const char* what;
    std::string package;
    const char* error;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2), "damaged or incomplete"},
      {"not gzip", "PK\x03\x04 zip", "damaged or incomplete"},
      {"no program", testing::gzip(testing::tar_archive({{"bin/kestro", "x"}, {"../kestro", "y"}})),
       "holds no program"},
  };
  for (const auto& c : cases) {
    auto refused = extract_packaged_program(c.package);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << c.what << ": " << refused.error();
  }
}

}  // namespace
}  // namespace kestro
