#include "core/json_args.hpp"

#include <limits>

namespace kestro {
namespace {

constexpr auto kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::optional<std::int64_t> as_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > kI64Max) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "the boolean true" : "the boolean false";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "the number " + value.dump();
    default:
      return "an unreadable value";
  }
}

const Json* ArgReader::present(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  return &*it;
}

Error ArgReader::missing(std::string_view key) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: command ");
  text.append(command_).append(" missing required key ").append(key);
  return Error{std::move(text)};
}

Error ArgReader::wrong_null(std::string_view key) const {
  std::string text = "invalid args `";
  text.append(key)
      .append("` for command `")
      .append(command_)
      .append("`: a value is required, found null");
  return Error{std::move(text)};
}

Error ArgReader::wrong(std::string_view key, std::string_view expected, const Json& found) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: expected ");
  text.append(expected).append(", found ").append(describe_json(found));
  return Error{std::move(text)};
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  if (!v->is_string()) return wrong(key, "a string", *v);
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return wrong(key, "a string", *v);
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::vector<std::string>> ArgReader::text_list(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  if (!v->is_array()) return wrong(key, "an array of strings", *v);
  std::vector<std::string> texts;
  texts.reserve(v->size());
  for (const Json& item : *v) {
    if (!item.is_string()) return wrong(key, "an array of strings", item);
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::int64_t> ArgReader::i64(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  auto n = as_i64(*v);
  if (!n) return wrong(key, "a signed 64-bit integer", *v);
  return *n;
}

Result<std::optional<std::int64_t>> ArgReader::optional_i64(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>{};
  auto n = as_i64(*v);
  if (!n) return wrong(key, "a signed 64-bit integer", *v);
  return std::optional<std::int64_t>{*n};
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  auto n = as_u64(*v);
  if (!n) return wrong(key, "an unsigned 64-bit integer", *v);
  return *n;
}

Result<std::optional<std::uint64_t>> ArgReader::optional_u64(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr || v->is_null()) return std::optional<std::uint64_t>{};
  auto n = as_u64(*v);
  if (!n) return wrong(key, "an unsigned 64-bit integer", *v);
  return std::optional<std::uint64_t>{*n};
}

Result<double> ArgReader::number(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  if (!v->is_number()) return wrong(key, "a number", *v);
  return v->get<double>();
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr) return missing(key);
  if (v->is_null()) return wrong_null(key);
  if (!v->is_boolean()) return wrong(key, "a boolean", *v);
  return v->get<bool>();
}

Result<bool> ArgReader::flag(std::string_view key) const {
  const Json* v = present(key);
  if (v == nullptr || v->is_null()) return false;
  if (!v->is_boolean()) return wrong(key, "a boolean", *v);
  return v->get<bool>();
}

}  // namespace kestro
