// The real HTTP transport against a server on the loopback interface: what a redirect to
// another origin carries, how many connections stay open for how long, and how the back end's
// own reads end against a server that never stops sending.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "loopback_http_server.hpp"
#include "shell/services/http/http_transport.hpp"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::ServedRequest;

// Generous: the machine may be busy; no assertion depends on how fast anything is.
constexpr auto kPatience = 20s;

// Starts a request and answers how it ended (the status, or the failure text).
std::future<std::string> fetch(HttpTransport& transport, std::uint64_t id, HttpRequest request) {
  auto done = std::make_shared<std::promise<std::string>>();
  auto status = std::make_shared<long>(0);
  transport.start(
      id, std::move(request),
      HttpCallbacks{[status](HttpResponseHead head) { *status = head.status; },
                    [](std::string_view) { return true; },
                    [done, status](Result<void> outcome) {
                      done->set_value(outcome ? std::to_string(*status) : outcome.error());
                    }});
  return done->get_future();
}

std::string ended(std::future<std::string> outcome) {
  if (outcome.wait_for(kPatience) != std::future_status::ready) return "no end";
  return outcome.get();
}

// Polls until the condition holds or the patience runs out.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(CurlTransport, ARedirectToAnotherOriginCarriesNoCredentialHeaders) {
  LoopbackHttpServer other(
      [](const ServedRequest&) { return LoopbackHttpServer::response(200, "landed"); });
  LoopbackHttpServer first([&other](const ServedRequest& request) {
    if (request.target == "/same")
      return LoopbackHttpServer::response(302, "", "Location: /here\r\n");
    if (request.target == "/away") {
      return LoopbackHttpServer::response(307, "", "Location: " + other.url("/there") + "\r\n");
    }
    if (request.target == "/login") {
      return LoopbackHttpServer::response(
          302, "", "Location: http://user:pw@127.0.0.1:" + std::to_string(other.port()) + "/\r\n");
    }
    return LoopbackHttpServer::response(200, "here");
  });
  auto transport = make_curl_transport();
  auto request_to = [&first](const char* path) {
    HttpRequest request;
    request.method = "POST";
    request.url = first.url(path);
    request.headers = {{"Authorization", "Bearer k"},
                       {"x-api-key", "k"},
                       {"Cookie", "s=1"},
                       {"Content-Type", "application/json"}};
    request.body = std::string("{}");
    return request;
  };

  EXPECT_EQ(ended(fetch(*transport, 1, request_to("/same"))), "200");
  ASSERT_EQ(first.requests().size(), 2u);
  const ServedRequest same = first.requests()[1];
  EXPECT_EQ(same.target, "/here");
  EXPECT_EQ(same.headers.count("x-api-key"), 1u) << "the same origin keeps everything";
  EXPECT_EQ(same.method, "GET") << "302 after a POST";

  EXPECT_EQ(ended(fetch(*transport, 2, request_to("/away"))), "200");
  ASSERT_EQ(other.requests().size(), 1u);
  const ServedRequest away = other.requests()[0];
  EXPECT_EQ(away.method, "POST");
  EXPECT_EQ(away.body, "{}");
  EXPECT_EQ(away.headers.at("content-type"), "application/json");
  for (const char* name : {"authorization", "x-api-key", "cookie"}) {
    EXPECT_EQ(away.headers.count(name), 0u) << name << " reached another origin";
  }

  EXPECT_NE(ended(fetch(*transport, 3, request_to("/login"))).find("may not carry credentials"),
            std::string::npos);
  EXPECT_EQ(other.requests().size(), 1u) << "nothing goes to a location with credentials";
}

// Sets an environment variable for the test's length (libcurl reads the proxy's on each request).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A proxy set for the whole session is the proxy's own machine's way out: a server on this
// computer is reached directly, whatever the proxy (here one that is not even there), while
// other hosts still go through it.
TEST(CurlTransport, AServerOnThisComputerIsReachedWithoutTheSessionsProxy) {
  LoopbackHttpServer server(
      [](const ServedRequest&) { return LoopbackHttpServer::response(200, "here"); });
  ScopedVariable proxy("http_proxy", "http://127.0.0.1:1");
  ScopedVariable all("ALL_PROXY", "http://127.0.0.1:1");
  ScopedVariable exempt("no_proxy", "");
  auto transport = make_curl_transport();
  const std::string port = std::to_string(server.port());
  std::uint64_t id = 0;
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    HttpRequest request;
    request.url = "http://" + host + ":" + port + "/local";
    EXPECT_EQ(ended(fetch(*transport, ++id, request)), "200") << host;
  }
  EXPECT_EQ(server.requests().size(), 2u);

  HttpRequest away;
  away.url = "http://provider.example/v1/models";
  EXPECT_NE(ended(fetch(*transport, ++id, away)).find("127.0.0.1 port 1"), std::string::npos)
      << "another host goes through the proxy";
}

// The library is loaded in the background once the program is ready: a transport dropped while
// it loads waits for it, and requests made while it loads wait for it too, then go through.
TEST(CurlTransport, RequestsMadeWhileItPreparesGoThrough) {
  auto dropped = make_curl_transport();
  dropped->prepare();
  dropped.reset();

  LoopbackHttpServer server(
      [](const ServedRequest&) { return LoopbackHttpServer::response(200, "ready"); });
  auto transport = make_curl_transport();
  transport->prepare();
  transport->prepare();  // once is enough; a second call does nothing
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/first";
  EXPECT_EQ(ended(fetch(*transport, 1, request)), "200");
}

// An https:// address typed for a local server that speaks plain HTTP is named as such, not in
// TLS's own words alone.
TEST(CurlTransport, AnHttpsAddressOfAPlainHttpServerSaysWhatIsWrong) {
  // A plain HTTP server answers the TLS greeting, which is no request it can read, with a 400.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  listen(listener, 1);
  std::thread server([listener] {
    const int connection = accept(listener, nullptr, nullptr);
    char greeting[512];
    [[maybe_unused]] ssize_t n = recv(connection, greeting, sizeof greeting, 0);
    const std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    n = send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(connection);
  });
  auto transport = make_curl_transport();
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/models";
  EXPECT_THAT(ended(fetch(*transport, 1, request)),
              ::testing::StartsWith("no secure (TLS) connection could be made with the server; if "
                                    "it speaks plain HTTP, its address starts with http:// ("));
  server.join();
  close(listener);
}

// Many requests at once need many connections; afterwards only a few stay for reuse, and none
// once no request has run for a while.
TEST(CurlTransport, KeepsFewIdleConnectionsAndClosesThemWhenNothingRuns) {
  constexpr int kAtOnce = 12;
  std::mutex lock;
  std::condition_variable all_arrived;
  int arrived = 0;
  LoopbackHttpServer server([&](const ServedRequest&) {
    std::unique_lock guard(lock);
    ++arrived;
    all_arrived.notify_all();
    // Held until every request has its own connection.
    all_arrived.wait_for(guard, kPatience, [&] { return arrived >= kAtOnce; });
    return LoopbackHttpServer::response(200, "ok");
  });

  for (auto idle : {std::chrono::milliseconds(60'000), std::chrono::milliseconds(200)}) {
    arrived = 0;
    auto transport = make_curl_transport(CurlTransportOptions{4, idle});
    std::vector<std::future<std::string>> outcomes;
    for (int i = 0; i < kAtOnce; ++i) {
      HttpRequest request;
      request.url = server.url("/held");
      outcomes.push_back(fetch(*transport, static_cast<std::uint64_t>(i + 1), request));
    }
    for (auto& outcome : outcomes) EXPECT_EQ(ended(std::move(outcome)), "200");
    if (idle > 1s) {
      EXPECT_TRUE(eventually([&] { return server.open_connections() <= 4; }))
          << server.open_connections() << " connections stay open";
      EXPECT_GT(server.open_connections(), 0) << "some are kept for reuse";
    } else {
      EXPECT_TRUE(eventually([&] { return server.open_connections() == 0; }))
          << server.open_connections() << " idle connections stay open";
    }
    transport.reset();
    EXPECT_TRUE(eventually([&] { return server.open_connections() == 0; }));
  }
}

// A server that answers every connection with a body that never ends: as fast as it can, or one
// byte now and then (a trickle, which is never silent long enough for a stall limit).
class EndlessServer {
 public:
  EndlessServer(std::chrono::milliseconds pause, std::string headers = "")
      : pause_(pause), headers_(std::move(headers)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~EndlessServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }
  std::uint64_t sent() const { return sent_; }

 private:
  void serve() {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char request[4096];
    [[maybe_unused]] ssize_t n = recv(connection, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + headers_ + "\r\n";
    n = send(connection, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string piece(pause_.count() > 0 ? 1 : 64 * 1024, '{');
    while (!stop_ && send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
      sent_ += piece.size();
      if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    }
    close(connection);
  }

  std::chrono::milliseconds pause_;
  std::string headers_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// The back end's own reads (the update service's) end on their own: at their size limit, having
// read no more than that, or at their deadline, however steadily the server trickles.
TEST(CurlTransport, AReadWithLimitsEndsAtItsSizeOrItsDeadline) {
  const struct {
    const char* what;
    std::chrono::milliseconds pause;
    std::string headers;
    long deadline_seconds;
    std::uint64_t max_body_bytes;
    const char* error;
  } cases[] = {
      {"endless", 0ms, "", 0, 256 * 1024, "the answer is larger than 256 KiB"},
      {"announced larger", 0ms, "Content-Length: 1000000000\r\n", 0, 256 * 1024,
       "the answer is larger than 256 KiB"},
      {"trickle", 200ms, "", 2, 0, "no complete answer within 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndlessServer server(c.pause, c.headers);
    auto transport = make_curl_transport();
    HttpRequest request;
    request.url = server.url();
    request.stall_seconds = 1;  // a trickle is never silent that long
    request.deadline_seconds = c.deadline_seconds;
    request.max_body_bytes = c.max_body_bytes;
    auto received = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto done = std::make_shared<std::promise<std::string>>();
    auto outcome = done->get_future();
    transport->start(
        1, request,
        HttpCallbacks{[](HttpResponseHead) {},
                      [received](std::string_view piece) {
                        *received += piece.size();
                        return true;
                      },
                      [done](Result<void> end) { done->set_value(end ? "ended" : end.error()); }});
    EXPECT_EQ(ended(std::move(outcome)), c.error);
    if (c.max_body_bytes > 0) {
      EXPECT_LE(received->load(), c.max_body_bytes);
    }
    transport.reset();
  }
}

}  // namespace
}  // namespace kestro
