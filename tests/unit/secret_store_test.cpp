#include "commands/secret_store.hpp"

#include "app/command_router.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

class SecretStoreTest : public DesktopTest {
 protected:
  CapturedAnswer call(const std::string& name, Json args) {
    CapturedAnswer answer;
    PageCall page_call = make_call(app, name, std::move(args), answer);
    start_log();
    EXPECT_TRUE(command_router(page_call));
    app.run_tasks();
    EXPECT_TRUE(log().empty()) << "nothing here is ever logged";
    return answer;
  }
};

// A Secret Service that does not answer must never hold up the UI thread, where page calls
// arrive: the commands run on the task runtime and answer from there.
TEST_F(SecretStoreTest, SecretCommandsAnswerFromTheTaskRuntime) {
  for (const auto& [name, args] : {std::pair{"protect_secret", Json{{"plaintext", "k"}}},
                                   std::pair{"unprotect_secret", Json{{"hex", "zz"}}}}) {
    CapturedAnswer answer;
    PageCall page_call = make_call(app, name, args, answer);
    EXPECT_TRUE(command_router(page_call));
    EXPECT_EQ(answer.count, 0) << name << " ran on the calling thread";
    EXPECT_EQ(app.queued_tasks(), 1u) << name;
    app.run_tasks();
    EXPECT_EQ(answer.count, 1) << name;
  }
}

TEST_F(SecretStoreTest, RoundTripsAnyTextThroughLowerCaseHex) {
  for (std::string text : {std::string(""), std::string("sk-live-1234"), std::string("ключ 🔑 clé"),
                           std::string("nul\0byte", 8)}) {
    CapturedAnswer sealed = call("protect_secret", {{"plaintext", text}});
    ASSERT_TRUE(sealed.ok());
    std::string hex = sealed.value();
    EXPECT_EQ(hex.size() % 2, 0u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    EXPECT_EQ(call("unprotect_secret", {{"hex", hex}}).value(), Json(text));
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(call("unprotect_secret", {{"hex", hex}}).value(), Json(text)) << "upper case too";
  }
}

TEST_F(SecretStoreTest, BlobsAreBoundToTheConfiguredContext) {
  EXPECT_EQ(secret_context(), "Ombra-7k.vaultkey.q3x9");
  std::string hex = protect_secret(desktop, "k").value();
  // The fake's blob carries the associated text after its header: the bytes of the context.
  EXPECT_NE(hex.find("4f6d6272612d376b"), std::string::npos);  // "Ombra-7k"
}

TEST_F(SecretStoreTest, HexErrorsInTheirOrder) {
  struct Case {
    const char* hex;
    const char* error;
  };
  const Case cases[] = {
      {"abc", "odd-length hex"},
      {"zzz", "odd-length hex"},  // the length is checked before any digit
      {"zz", "invalid digit found in string"},
      {"00g0", "invalid digit found in string"},
      {"+f", "invalid digit found in string"},
      {" 0", "invalid digit found in string"},
      {"é", "invalid digit found in string"},  // two bytes, neither a digit
      {"", kUnprotectError.data()},
      {"00112233445566778899", kUnprotectError.data()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("unprotect_secret", {{"hex", c.hex}}).error(), c.error) << c.hex;
  }
}

TEST_F(SecretStoreTest, ABlobOfAnotherUserCannotBeOpened) {
  std::string hex = protect_secret(desktop, "mine").value();
  desktop.set_user(2);
  EXPECT_EQ(call("unprotect_secret", {{"hex", hex}}).error(), kUnprotectError);
}

TEST_F(SecretStoreTest, OpenedBytesThatAreNoUtf8AnswerTheUtf8Error) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"ok\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xe2\x82", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto data = std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    Bytes blob = desktop.protect_data(data, secret_context()).value();
    std::string hex;
    for (std::uint8_t byte : blob) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(call("unprotect_secret", {{"hex", hex}}).error(), c.error);
  }
}

// The user reads this on the Providers page: it says why, in the platform's own words.
TEST_F(SecretStoreTest, AProtectionFailureAnswersWhyItFailed) {
  desktop.fail_protection("the master key file /k/master.key is a named pipe (FIFO), not a file");
  EXPECT_EQ(call("protect_secret", {{"plaintext", "x"}}).error(),
            "could not seal the secret: the master key file /k/master.key is a named pipe (FIFO), "
            "not a file");
}

TEST(HexPair, ParsesTwoDigitsOfEitherCase) {
  EXPECT_EQ(parse_hex_pair("00").value(), 0);
  EXPECT_EQ(parse_hex_pair("fF").value(), 255);
  EXPECT_EQ(parse_hex_pair("a0").value(), 160);
  for (const char* bad : {"g0", "0x", "-1", "+1", "", "0", "000"}) {
    EXPECT_EQ(parse_hex_pair(bad).error(), "invalid digit found in string") << bad;
  }
}

}  // namespace
}  // namespace kestro
