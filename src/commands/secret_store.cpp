#include "commands/secret_store.hpp"

#include "core/json_args.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string to_hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace

// A build setting (KESTRO_SECRET_CONTEXT), so that no such value is written into the code.
std::string_view secret_context() {
  return KESTRO_SECRET_CONTEXT;
}

Result<std::uint8_t> parse_hex_pair(std::string_view pair) {
  int high = pair.size() == 2 ? hex_value(pair[0]) : -1;
  int low = pair.size() == 2 ? hex_value(pair[1]) : -1;
  if (high < 0 || low < 0) return make_error(std::string(kDigitError));
  return static_cast<std::uint8_t>(high * 16 + low);
}

Result<std::string> protect_secret(Desktop& desktop, std::string_view plaintext) {
  auto data = std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size());
  Result<Bytes> blob = desktop.protect_data(data, secret_context());
  if (!blob) return make_error(std::string(kProtectError) + ": " + blob.error());
  return to_hex(blob.value());
}

Result<std::string> unprotect_secret(Desktop& desktop, std::string_view hex) {
  if (hex.size() % 2 != 0) return make_error(std::string(kOddLengthError));
  Bytes blob;
  blob.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto byte = parse_hex_pair(hex.substr(i, 2));
    if (!byte) return std::move(byte).take_error();
    blob.push_back(byte.value());
  }
  std::optional<Bytes> opened = desktop.unprotect_data(blob, secret_context());
  if (!opened) return make_error(std::string(kUnprotectError));
  std::string text(opened->begin(), opened->end());
  if (auto problem = find_utf8_problem(text)) return make_error(describe_utf8_problem(*problem));
  return text;
}

namespace {

Result<ProtectSecretArgs> read_protect_secret_args(const Json& args) {
  ArgReader r("protect_secret", args);
  ProtectSecretArgs out{};
  KESTRO_READ_ARG(out.plaintext, r.text("plaintext"));
  return out;
}

Result<UnprotectSecretArgs> read_unprotect_secret_args(const Json& args) {
  ArgReader r("unprotect_secret", args);
  UnprotectSecretArgs out{};
  KESTRO_READ_ARG(out.hex, r.text("hex"));
  return out;
}

void answer_text(PageCall& call, Result<std::string> text) {
  if (!text) return call.reply.fail(text.error());
  call.reply.ok(std::move(text).value());
}

void answer_protect_secret(PageCall& call, ProtectSecretArgs& args) {
  answer_text(call, protect_secret(call.app->desktop(), args.plaintext));
}

void answer_unprotect_secret(PageCall& call, UnprotectSecretArgs& args) {
  answer_text(call, unprotect_secret(call.app->desktop(), args.hex));
}

}  // namespace

const PageCommand kProtectSecretCommand{
    "protect_secret", read_and_run_as_task<read_protect_secret_args, answer_protect_secret>};
const PageCommand kUnprotectSecretCommand{
    "unprotect_secret", read_and_run_as_task<read_unprotect_secret_args, answer_unprotect_secret>};

}  // namespace kestro
