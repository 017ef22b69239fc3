// The pieces of an update: version order, the manifest, minisign signatures, the release a
// signature names and the package.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "shell/services/updater/minisign.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/release_signature.hpp"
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
      {"0.3.1", "0.3.2"},
      {"0.3.9", "0.3.10"},
      {"0.9.0", "0.10.0"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.2", "1.0.0-alpha.10"},
      {"1.0.0-2", "1.0.0-beta"},
      {"0.3.1", "v0.3.2"},
  };
  for (const auto& c : cases) {
    auto older = parse_semver(c.older);
    auto newer = parse_semver(c.newer);
    ASSERT_TRUE(older && newer) << c.older << " " << c.newer;
    EXPECT_LT(compare_semver(*older, *newer), 0) << c.older << " < " << c.newer;
    EXPECT_GT(compare_semver(*newer, *older), 0) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(compare_semver(*parse_semver("1.2.3+build.7"), *parse_semver("1.2.3")), 0);
  for (const char* bad :
       {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "v", "1..3"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

TEST(UpdateManifestTest, ReadsThisPlatformsOfferAndExplainsWhatIsMissing) {
  const std::string good =
      R"({"version": "0.4.0", "notes": "Faster", "pub_date": "2026-12-01T12:00:00Z",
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
      {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"url": "a"}}})",
       "needs a url and a signature"},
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
      {"truncated package", verify(signature, package.substr(0, package.size() - 1), keys),
       "does not match"},
      {"another key", verify(other.signature_file(package), package, keys),
       "signed with another key"},
      {"another key, same id", verify(same_id_other_key.signature_file(package), package, keys),
       "does not match"},
      {"edited trusted comment", verify(edited_comment, package, keys),
       "trusted comment has been changed"},
      {"not a signature", verify("hello", package, keys), "not a minisign signature"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.what;
    EXPECT_NE(c.outcome.error().find(c.error), std::string::npos)
        << c.what << ": " << c.outcome.error();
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

// Unpacks from the package in pieces of `read_size`, as the service does from its file.
struct Unpacked {
  Result<void> outcome;
  std::string program;  // what reached the sink, even when the package was then refused
};

Unpacked unpack(const std::string& package, PackageLimits limits = {},
                std::size_t read_size = 1000) {
  std::size_t at = 0;
  Unpacked unpacked{success(), {}};
  unpacked.outcome = unpack_packaged_program(
      [&](char* buffer, std::size_t size) -> Result<std::size_t> {
        const std::size_t n = std::min({size, read_size, package.size() - at});
        std::memcpy(buffer, package.data() + at, n);
        at += n;
        return n;
      },
      [&](std::string_view piece) {
        unpacked.program.append(piece);
        return success();
      },
      limits);
  return unpacked;
}

TEST(UpdatePackageTest, TakesOnlyTheProgramAndRefusesDamagedArchives) {
  const std::string program(70000, 'k');
  for (std::size_t read_size : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
    auto extracted = unpack(testing::package_of(program), {}, read_size);
    ASSERT_TRUE(extracted.outcome) << extracted.outcome.error();
    EXPECT_EQ(extracted.program, program) << read_size;
  }

  auto dotted = unpack(testing::gzip(testing::tar_archive({{"./kestro", "x"}})));
  ASSERT_TRUE(dotted.outcome) << dotted.outcome.error();
  EXPECT_EQ(dotted.program, "x");

  const std::string whole = testing::package_of(program);
  // The header says 600 bytes; the archive ends after 300 of them.
  const std::string short_archive =
      testing::tar_archive({{"kestro", std::string(600, 'k')}}).substr(0, 512 + 300);
  const struct {
    const char* what;
    std::string package;
    const char* error;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2), "damaged or incomplete"},
      {"not gzip", "PK\x03\x04 zip", "damaged or incomplete"},
      {"no program", testing::gzip(testing::tar_archive({{"bin/kestro", "x"}, {"../kestro", "y"}})),
       "holds no program"},
      {"archive cut short inside the program", testing::gzip(short_archive), "cut short"},
  };
  for (const auto& c : cases) {
    auto refused = unpack(c.package);
    ASSERT_FALSE(refused.outcome) << c.what;
    EXPECT_NE(refused.outcome.error().find(c.error), std::string::npos)
        << c.what << ": " << refused.outcome.error();
  }
}

// A few hundred kilobytes that unpack to gigabytes: the unpacking stops at its limits, having
// handed on no more than the program's limit.
TEST(UpdatePackageTest, AGzipBombStopsAtItsLimits) {
  const PackageLimits limits{.max_program_bytes = 1u << 20, .max_unpacked_bytes = 2u << 20};
  const struct {
    const char* what;
    std::string package;
    const char* error;
  } cases[] = {
      // The header alone says the program is too large: nothing of it is written.
      {"a program larger than its limit",
       testing::gzip(testing::tar_archive({{"kestro", std::string(4u << 20, '\0')}})),
       "the program in the update package is larger than 1 MiB"},
      // Passed over on the way to the program, and still counted.
      {"a huge file before the program",
       testing::gzip(
           testing::tar_archive({{"README", std::string(8u << 20, '\0')}, {"kestro", "x"}})),
       "the update package unpacks to more than 2 MiB"},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.package.size(), 64u * 1024u) << c.what;
    auto refused = unpack(c.package, limits, 64 * 1024);
    ASSERT_FALSE(refused.outcome) << c.what;
    EXPECT_EQ(refused.outcome.error(), c.error) << c.what;
    EXPECT_TRUE(refused.program.empty()) << c.what;
  }
}

// The signed trusted comment names the release, as scripts/build-update-package.sh writes it:
// only a signature made for this very version and platform is taken.
TEST(ReleaseSignatureTest, TheSignedCommentMustNameTheOfferedVersionAndThisPlatform) {
  MinisignKeys keys = MinisignKeys::generate();
  auto key = parse_minisign_public_key(keys.public_key_file());
  ASSERT_TRUE(key) << key.error();
  const std::string package = testing::package_of("program bytes");
  const ReleaseName offered{"Kestro", "99.0.0", "linux-x86_64"};
  EXPECT_EQ(release_trusted_comment(offered), "Kestro 99.0.0 linux-x86_64");

  const struct {
    const char* comment;
    bool taken;
  } cases[] = {
      {"Kestro 99.0.0 linux-x86_64", true},
      {"Kestro 0.0.1 linux-aarch64", false},  // an old release of another platform
      {"Kestro 0.3.0 linux-x86_64", false},   // an old release: a rollback
      {"Kestro 99.0.0 linux-aarch64", false},
      {"Kestro 99.0.0 linux-x86_64 ", false},
      {"Other 99.0.0 linux-x86_64", false},
      {"timestamp:1765000000\tfile:Kestro_99.0.0_linux-x86_64.tar.gz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    for (bool prehashed : {true, false}) {
      auto signature = parse_minisign_signature(keys.signature_file(package, prehashed, c.comment));
      ASSERT_TRUE(signature) << signature.error();
      const Result<void> before = verify_release_signature(key.value(), signature.value(), offered);
      const Result<void> after =
          verify_release_package(key.value(), signature.value(), offered, package);
      EXPECT_EQ(before.ok(), c.taken) << before.error();
      EXPECT_EQ(after.ok(), c.taken) << after.error();
      if (!c.taken) {
        EXPECT_EQ(after.error(), "the update on offer is signed as \"" + std::string(c.comment) +
                                     "\", not as \"Kestro 99.0.0 linux-x86_64\": an older release "
                                     "or another platform's is never installed");
      }
    }
  }
}

}  // namespace
}  // namespace kestro
