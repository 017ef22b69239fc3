// What a redirected page request carries to its next hop.

#include "shell/services/http/http_redirect.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

HttpRequest post_with_credentials() {
  HttpRequest request;
  request.method = "POST";
  request.url = "https://api.one.example/v1/chat";
  request.headers = {{"Authorization", "Bearer k"},
                     {"x-api-key", "k"},
                     {"Cookie", "s=1"},
                     {"Api-Key", "k"},
                     {"Content-Type", "application/json"},
                     {"Accept", "text/event-stream"},
                     {"Accept-Language", "de"},
                     {"X-Title", "Kestro"}};
  request.body = std::string("{}");
  return request;
}

std::vector<std::string> names(const HttpHeaders& headers) {
  std::vector<std::string> out;
  for (const auto& [name, value] : headers) out.push_back(name);
  return out;
}

TEST(HttpRedirect, AnotherOriginGetsOnlyTheContentHeaders) {
  const std::vector<std::string> all = names(post_with_credentials().headers);
  const std::vector<std::string> content = {"Content-Type", "Accept", "Accept-Language"};
  const struct {
    const char* next;
    std::vector<std::string> kept;
  } cases[] = {
      {"https://api.one.example/v2/chat", all},           // same origin: everything
      {"https://API.ONE.example:443/v2", all},            // same origin, spelled otherwise
      {"https://evil.example/collect", content},          // another host
      {"http://api.one.example/v1/chat", content},        // another scheme
      {"https://api.one.example:8443/v1/chat", content},  // another port
  };
  for (const auto& c : cases) {
    auto next =
        redirected_request(post_with_credentials(), 307, "https://api.one.example/v1/chat", c.next);
    ASSERT_TRUE(next) << c.next << ": " << next.error();
    EXPECT_EQ(names(next.value().headers), c.kept) << c.next;
    EXPECT_EQ(next.value().method, "POST") << "307 keeps the method";
    EXPECT_EQ(std::get<std::string>(next.value().body), "{}");
    EXPECT_EQ(next.value().url, c.next);
  }
}

TEST(HttpRedirect, SeeOtherAndOldStyleRedirectsOfAPostBecomeAPlainGet) {
  const struct {
    long status;
    const char* method;
    const char* expected_method;
    bool keeps_body;
  } cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
      {303, "PUT", "GET", false},  {303, "HEAD", "HEAD", true}, {302, "PUT", "PUT", true},
      {307, "POST", "POST", true}, {308, "POST", "POST", true},
  };
  for (const auto& c : cases) {
    HttpRequest request = post_with_credentials();
    request.method = c.method;
    auto next = redirected_request(request, c.status, request.url, "https://api.one.example/x");
    ASSERT_TRUE(next);
    EXPECT_EQ(next.value().method, c.expected_method) << c.status << " " << c.method;
    EXPECT_EQ(std::holds_alternative<std::string>(next.value().body), c.keeps_body)
        << c.status << " " << c.method;
    const auto kept = names(next.value().headers);
    const bool has_type = std::find(kept.begin(), kept.end(), "Content-Type") != kept.end();
    EXPECT_EQ(has_type, c.keeps_body) << "a dropped body takes its headers along";
  }
}

TEST(HttpRedirect, RefusesNextHopsThatAreNotPlainWebUrls) {
  for (const char* next : {"https://user:pw-secret@api.one.example/", "ftp://api.one.example/",
                           "file:///etc/passwd", "not a url"}) {
    auto refused =
        redirected_request(post_with_credentials(), 302, "https://api.one.example/v1/chat", next);
    ASSERT_FALSE(refused) << next;
    EXPECT_TRUE(refused.error().starts_with("redirect refused: ")) << refused.error();
    EXPECT_EQ(refused.error().find("pw-secret"), std::string::npos) << "never echoes credentials";
  }
}

}  // namespace
}  // namespace kestro
