#pragma once
// Protects the pages' API keys for the current user: protect_secret seals a text and answers the
// sealed blob in lower-case hexadecimal; unprotect_secret opens such a text again. Nothing here
// is ever logged, and no input is echoed in an error.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/result.hpp"
#include "platform/desktop.hpp"

namespace kestro {

// Followed by ": " and why (the master key's file or service, and what is wrong with it).
inline constexpr std::string_view kProtectError = "could not seal the secret";
inline constexpr std::string_view kOddLengthError = "odd-length hex";
inline constexpr std::string_view kDigitError = "invalid digit found in string";
inline constexpr std::string_view kUnprotectError =
    "could not open the sealed secret (sealed by another user, on another machine or under a "
    "master key that was replaced?)";

// The text every blob is bound to; blobs bound to another text cannot be opened.
std::string_view secret_context();

// Two hexadecimal digits (either case) to one byte.
Result<std::uint8_t> parse_hex_pair(std::string_view pair);

Result<std::string> protect_secret(Desktop& desktop, std::string_view plaintext);
Result<std::string> unprotect_secret(Desktop& desktop, std::string_view hex);

// "protect_secret" {plaintext} and "unprotect_secret" {hex}. They may wait on the Secret Service
// (over D-Bus, bounded), so they run on the task runtime and answer from there: the UI thread
// never waits on a keyring.
struct ProtectSecretArgs {
  std::string plaintext;
};
struct UnprotectSecretArgs {
  std::string hex;
};
extern const PageCommand kProtectSecretCommand;
extern const PageCommand kUnprotectSecretCommand;

}  // namespace kestro
