#include "shell/services/http/http_request.hpp"

#include "core/base64.hpp"
#include "core/json_args.hpp"
#include "shell/services/http/http_redirect.hpp"

namespace kestro {
namespace {

constexpr std::string_view kCommand = "http.fetch";

Error invalid(std::string_view what) {
  return make_error("invalid args for command http.fetch: " + std::string(what));
}

Result<HttpHeaders> read_headers(const Json& args) {
  HttpHeaders headers;
  auto it = args.find("headers");
  if (it == args.end() || it->is_null()) return headers;
  if (!it->is_array()) return invalid("`headers` must be a list of [name, value] pairs");
  for (const Json& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return invalid("`headers` must be a list of [name, value] pairs");
    }
    std::string name = pair[0].get<std::string>();
    std::string value = pair[1].get<std::string>();
    if (!is_http_token(name)) return invalid("header name \"" + name + "\" is not a token");
    if (!is_safe_header_value(value)) {
      return invalid("the value of header " + name + " holds a line break or NUL");
    }
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

Result<std::string> decoded(const Json& value, std::string_view what) {
  if (!value.is_string()) return invalid(std::string(what) + " must be a Base64 string");
  auto bytes = base64_decode(value.get<std::string>());
  if (!bytes) return invalid(std::string(what) + " is not valid Base64");
  return std::move(*bytes);
}

Result<HttpFormPart> read_part(const Json& part) {
  if (!part.is_object()) return invalid("each form part must be an object");
  ArgReader reader(kCommand, part);
  auto name = reader.text("name");
  if (!name) return std::move(name).take_error();
  HttpFormPart out;
  out.name = std::move(name).value();
  if (auto value = part.find("value"); value != part.end()) {
    if (!value->is_string()) return invalid("a form field's `value` must be a string");
    out.data = value->get<std::string>();
    return out;
  }
  auto data = part.find("base64");
  if (data == part.end()) return invalid("a form part needs `value` or `base64`");
  auto bytes = decoded(*data, "a form part's `base64`");
  if (!bytes) return std::move(bytes).take_error();
  out.data = std::move(bytes).value();
  auto filename = reader.optional_text("filename");
  if (!filename) return std::move(filename).take_error();
  auto type = reader.optional_text("contentType");
  if (!type) return std::move(type).take_error();
  out.filename = filename.value().value_or("blob");
  out.content_type = type.value().value_or("");
  // Both end up in the part's own header lines.
  if (!is_safe_header_value(out.filename) || !is_safe_header_value(out.content_type) ||
      !is_safe_header_value(out.name)) {
    return invalid("a form part's name, file name or type holds a line break or NUL");
  }
  return out;
}

Result<void> read_body(const Json& args, HttpRequest& request) {
  auto it = args.find("body");
  if (it == args.end() || it->is_null()) return success();
  const Json& body = *it;
  if (!body.is_object()) return invalid("`body` must be an object or null");
  if (auto text = body.find("text"); text != body.end()) {
    if (!text->is_string()) return invalid("`body.text` must be a string");
    request.body = text->get<std::string>();
    return success();
  }
  if (auto data = body.find("base64"); data != body.end()) {
    auto bytes = decoded(*data, "`body.base64`");
    if (!bytes) return std::move(bytes).take_error();
    request.body = std::move(bytes).value();
    return success();
  }
  if (auto form = body.find("form"); form != body.end()) {
    if (!form->is_array()) return invalid("`body.form` must be a list of parts");
    std::vector<HttpFormPart> parts;
    for (const Json& part : *form) {
      auto read = read_part(part);
      if (!read) return std::move(read).take_error();
      parts.push_back(std::move(read).value());
    }
    request.body = std::move(parts);
    return success();
  }
  return invalid("`body` needs `text`, `base64` or `form`");
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_safe_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<HttpRequest> read_http_request(const Json& args) {
  ArgReader reader(kCommand, args);
  HttpRequest request;
  auto url = reader.text("url");
  if (!url) return std::move(url).take_error();
  request.url = std::move(url).value();
  if (url_has_credentials(request.url)) return invalid(std::string(kCredentialsInUrl));
  auto method = reader.optional_text("method");
  if (!method) return std::move(method).take_error();
  if (method.value()) {
    request.method = *method.value();
    if (!is_http_token(request.method)) return invalid("`method` is not an HTTP method");
  }
  auto headers = read_headers(args);
  if (!headers) return std::move(headers).take_error();
  request.headers = std::move(headers).value();
  if (auto body = read_body(args, request); !body) return std::move(body).take_error();
  return request;
}

}  // namespace kestro
