#pragma once
// Reads one command's arguments from the JSON object a page sent, by the command table's types.
// Every error names the key, the command and the reason. Keys the command does not know are
// ignored; when the arguments are not an object at all, every key counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // An array of strings (possibly empty).
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::int64_t> i64(std::string_view key) const;
  Result<std::optional<std::int64_t>> optional_i64(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // A flag is a boolean that counts as false when absent or null.
  Result<bool> flag(std::string_view key) const;

 private:
  // The value at key, or nullptr when absent or the arguments are no object.
  const Json* present(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error wrong_null(std::string_view key) const;
  Error wrong(std::string_view key, std::string_view expected, const Json& found) const;

  std::string_view command_;
  const Json& args_;
};

// A short description of what a JSON value is, for error texts ("a string", "the number 1.5").
std::string describe_json(const Json& value);

}  // namespace kestro

// Reads one argument into `target` with an ArgReader call (`read`), or returns the reader's
// error from the enclosing function, which answers a Result. The arguments of a command are
// read in order this way: the first that cannot be read is the error, and the rest are not read.
#define KESTRO_READ_ARG(target, read)                         \
  do {                                                        \
    auto read_arg_ = (read);                                  \
    if (!read_arg_) return std::move(read_arg_).take_error(); \
    (target) = std::move(read_arg_).value();                  \
  } while (false)
