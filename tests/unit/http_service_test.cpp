// The page HTTP client's protocol over a scripted transport: what the page sees at each stage of
// a request, how body pieces reach it, back-pressure, cancellation and argument checks.

#include <gtest/gtest.h>

#include <map>

#include "core/base64.hpp"
#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

using namespace std::string_literals;

// Records what the service asks of the network and lets the test play the network's part.
struct ScriptedNetwork {
  std::map<std::uint64_t, HttpCallbacks> running;
  std::vector<HttpRequest> started;
  std::vector<std::uint64_t> cancelled;
  std::vector<std::uint64_t> resumed;
};

class ScriptedTransport : public HttpTransport {
 public:
  explicit ScriptedTransport(ScriptedNetwork& net) : net_(net) {}
  void start(std::uint64_t id, HttpRequest request, HttpCallbacks callbacks) override {
    net_.started.push_back(std::move(request));
    net_.running[id] = std::move(callbacks);
  }
  void cancel(std::uint64_t id) override {
    net_.cancelled.push_back(id);
    net_.running.erase(id);
  }
  void resume(std::uint64_t id) override { net_.resumed.push_back(id); }

 private:
  ScriptedNetwork& net_;
};

class HttpServiceTest : public ::testing::Test {
 protected:
  explicit HttpServiceTest(HttpClientLimits limits = {})
      : permissions(permission_list()),
        service(make_http_service(std::make_unique<ScriptedTransport>(net), limits)),
        dispatcher(permissions, nullptr) {
    dispatcher.add_service(*service);
  }

  // The answer, once the call is answered; calls that wait stay open in `waiting`.
  std::shared_ptr<CapturedAnswer> call(const std::string& name, Json args,
                                       const std::string& window = "main") {
    auto answer = std::make_shared<CapturedAnswer>();
    PageCall page_call;
    page_call.name = name;
    page_call.args = std::move(args);
    page_call.app = &app;
    page_call.reply = CommandReply([answer](CommandResult result) {
      ++answer->count;
      answer->result = std::move(result);
    });
    dispatcher.dispatch(page_call, CallOrigin{window, true});
    return answer;
  }

  std::uint64_t create(Json args = {{"url", "http://127.0.0.1:9/v1/chat"}},
                       const std::string& window = "main") {
    auto answer = call("http.fetch", std::move(args), window);
    EXPECT_TRUE(answer->ok()) << (answer->result ? answer->error() : "no answer");
    return answer->value().get<std::uint64_t>();
  }

  HttpCallbacks& network_side(std::uint64_t rid) { return net.running.at(rid); }

  void respond(std::uint64_t rid, long status = 200) {
    HttpResponseHead head;
    head.status = status;
    head.status_text = "OK";
    head.url = "http://127.0.0.1:9/v1/chat";
    head.headers = {{"Content-Type", "text/event-stream"}, {"X-Two", "a"}, {"X-Two", "b"}};
    network_side(rid).on_head(head);
  }

  static std::string body_of(const CapturedAnswer& answer) {
    return *base64_decode(answer.value().at("data").get<std::string>());
  }

  FakeApp app;
  PermissionList permissions;
  ScriptedNetwork net;
  std::unique_ptr<ShellService> service;
  CallDispatcher dispatcher;
};

TEST_F(HttpServiceTest, ARequestIsDescribedThenSentThenReadPieceByPiece) {
  const auto rid = create({{"url", "http://127.0.0.1:9/v1/chat"},
                           {"method", "POST"},
                           {"headers", Json::array({Json::array({"Authorization", "Bearer k"})})},
                           {"body", {{"text", "{\"stream\":true}"}}}});
  EXPECT_TRUE(net.started.empty()) << "nothing goes out before fetch_send";

  auto sent = call("http.fetch_send", {{"rid", rid}});
  ASSERT_EQ(net.started.size(), 1u);
  EXPECT_EQ(net.started[0].method, "POST");
  EXPECT_EQ(std::get<std::string>(net.started[0].body), "{\"stream\":true}");
  EXPECT_EQ(net.started[0].headers, (HttpHeaders{{"Authorization", "Bearer k"}}));
  EXPECT_EQ(sent->count, 0) << "the send waits for the status and headers";

  respond(rid);
  ASSERT_EQ(sent->count, 1);
  EXPECT_EQ(sent->value()["status"], 200);
  EXPECT_EQ(sent->value()["headers"],
            Json::parse(R"([["Content-Type","text/event-stream"],["X-Two","a"],["X-Two","b"]])"));

  // A read that waits is answered by the very next piece, alone.
  auto first = call("http.fetch_read_body", {{"rid", rid}});
  EXPECT_EQ(first->count, 0);
  EXPECT_TRUE(network_side(rid).on_body("data: one\n\n"));
  ASSERT_EQ(first->count, 1);
  EXPECT_EQ(body_of(*first), "data: one\n\n");

  // Pieces that arrive between reads are handed over together by the next read.
  EXPECT_TRUE(network_side(rid).on_body("data: two\n\n"));
  EXPECT_TRUE(network_side(rid).on_body("\xff\x00 bytes"s));
  auto second = call("http.fetch_read_body", {{"rid", rid}});
  EXPECT_EQ(body_of(*second), "data: two\n\n\xff\x00 bytes"s);

  network_side(rid).on_end(success());
  auto last = call("http.fetch_read_body", {{"rid", rid}});
  EXPECT_EQ(last->value(), Json({{"done", true}}));
  // The request is forgotten once its end was read.
  EXPECT_EQ(call("http.fetch_read_body", {{"rid", rid}})->error(),
            "unknown request id " + std::to_string(rid));
}

TEST_F(HttpServiceTest, FailuresReachThePageAtTheStageTheyHappen) {
  const auto unreachable = create();
  auto sent = call("http.fetch_send", {{"rid", unreachable}});
  network_side(unreachable).on_end(make_error("Couldn't connect to server"));
  EXPECT_EQ(sent->error(), "error sending request: Couldn't connect to server");

  // A body that breaks: what arrived before the break is read first, then the failure.
  const auto broken = create();
  call("http.fetch_send", {{"rid", broken}});
  respond(broken);
  network_side(broken).on_body("partial");
  network_side(broken).on_end(make_error("Connection reset"));
  EXPECT_EQ(body_of(*call("http.fetch_read_body", {{"rid", broken}})), "partial");
  EXPECT_EQ(call("http.fetch_read_body", {{"rid", broken}})->error(),
            "error reading the response body: Connection reset");

  // Reading before the request is sent, or with two reads waiting already, is refused.
  const auto early = create();
  EXPECT_NE(call("http.fetch_read_body", {{"rid", early}})->error().find("has not arrived"),
            std::string::npos);
  call("http.fetch_send", {{"rid", early}});
  EXPECT_NE(call("http.fetch_send", {{"rid", early}})->error().find("already sent"),
            std::string::npos);
  respond(early);
  auto waiting = call("http.fetch_read_body", {{"rid", early}});
  auto second_waiting = call("http.fetch_read_body", {{"rid", early}});
  EXPECT_NE(call("http.fetch_read_body", {{"rid", early}})->error().find("already waiting"),
            std::string::npos);
  EXPECT_EQ(waiting->count, 0);
  EXPECT_EQ(second_waiting->count, 0);
}

// The page sends two reads right behind the send, so that the first pieces go out the moment they
// arrive, one by one, instead of each after a round trip through the page.
TEST_F(HttpServiceTest, ReadsSentBeforeTheHeadersTakeTheFirstPiecesInTurn) {
  const auto rid = create();
  auto sent = call("http.fetch_send", {{"rid", rid}});
  auto first = call("http.fetch_read_body", {{"rid", rid}});
  auto second = call("http.fetch_read_body", {{"rid", rid}});
  respond(rid);
  ASSERT_EQ(sent->count, 1);
  EXPECT_EQ(first->count + second->count, 0) << "the headers do not answer a read";
  EXPECT_TRUE(network_side(rid).on_body("data: role\n\n"));
  EXPECT_TRUE(network_side(rid).on_body("data: one\n\n"));
  EXPECT_EQ(body_of(*first), "data: role\n\n");
  EXPECT_EQ(body_of(*second), "data: one\n\n");

  // Two reads waiting at the end of the body both hear of it.
  auto third = call("http.fetch_read_body", {{"rid", rid}});
  auto fourth = call("http.fetch_read_body", {{"rid", rid}});
  network_side(rid).on_end(success());
  EXPECT_EQ(third->value(), Json({{"done", true}}));
  EXPECT_EQ(fourth->value(), Json({{"done", true}}));

  // A request that fails before its headers answers the waiting reads too, with the same failure.
  const auto unreachable = create();
  auto unreachable_sent = call("http.fetch_send", {{"rid", unreachable}});
  auto unreachable_read = call("http.fetch_read_body", {{"rid", unreachable}});
  auto unreachable_second = call("http.fetch_read_body", {{"rid", unreachable}});
  network_side(unreachable).on_end(make_error("Couldn't connect to server"));
  EXPECT_EQ(unreachable_sent->error(), "error sending request: Couldn't connect to server");
  EXPECT_EQ(unreachable_read->error(), "error sending request: Couldn't connect to server");
  EXPECT_EQ(unreachable_second->error(), "error sending request: Couldn't connect to server");
  EXPECT_EQ(call("http.fetch_read_body", {{"rid", unreachable}})->error(),
            "unknown request id " + std::to_string(unreachable));

  // Cancelled while both wait: both are answered.
  const auto cancelled = create();
  auto cancelled_sent = call("http.fetch_send", {{"rid", cancelled}});
  auto cancelled_read = call("http.fetch_read_body", {{"rid", cancelled}});
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", cancelled}})->ok());
  EXPECT_EQ(cancelled_sent->error(), "request cancelled");
  EXPECT_EQ(cancelled_read->error(), "request cancelled");
}

TEST_F(HttpServiceTest, CancellingWorksAtEveryStage) {
  // Before sending: nothing ever reaches the network.
  const auto created = create();
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", created}})->ok());
  EXPECT_EQ(call("http.fetch_send", {{"rid", created}})->error(),
            "unknown request id " + std::to_string(created));
  EXPECT_TRUE(net.started.empty());
  EXPECT_TRUE(net.cancelled.empty());

  // While waiting for the headers: the waiting send is answered, the transfer stopped.
  const auto sending = create();
  auto sent = call("http.fetch_send", {{"rid", sending}});
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", sending}})->ok());
  EXPECT_EQ(sent->error(), "request cancelled");
  EXPECT_EQ(net.cancelled, std::vector<std::uint64_t>{sending});

  // In the middle of the body.
  const auto streaming = create();
  call("http.fetch_send", {{"rid", streaming}});
  respond(streaming);
  auto read = call("http.fetch_read_body", {{"rid", streaming}});
  EXPECT_TRUE(call("http.fetch_cancel_body", {{"rid", streaming}})->ok());
  EXPECT_EQ(read->error(), "request cancelled");
  EXPECT_EQ(net.cancelled.back(), streaming);

  // Cancelling something already gone is no error.
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", streaming}})->ok());
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", 9999}})->ok());
}

TEST_F(HttpServiceTest, APageThatStopsReadingPausesTheTransferUntilItReadsAgain) {
  const auto rid = create();
  call("http.fetch_send", {{"rid", rid}});
  respond(rid);
  const std::string mebibyte(1u << 20, 'x');
  EXPECT_TRUE(network_side(rid).on_body(mebibyte));
  EXPECT_FALSE(network_side(rid).on_body("more")) << "a full buffer refuses the piece";
  EXPECT_TRUE(net.resumed.empty());
  EXPECT_EQ(body_of(*call("http.fetch_read_body", {{"rid", rid}})).size(), mebibyte.size());
  EXPECT_EQ(net.resumed, std::vector<std::uint64_t>{rid});
}

TEST_F(HttpServiceTest, RequestsBelongToThePageThatMadeThem) {
  const auto rid = create();
  const std::string unknown = "unknown request id " + std::to_string(rid);
  EXPECT_EQ(call("http.fetch_send", {{"rid", rid}}, "review")->error(), unknown);
  EXPECT_TRUE(call("http.fetch_cancel", {{"rid", rid}}, "review")->ok());
  EXPECT_EQ(call("http.fetch_send", {{"rid", rid}})->count, 0) << "still there for its page";
}

TEST_F(HttpServiceTest, APageLoadedAgainLeavesNoTransferRunning) {
  const auto described = create();
  const auto streaming = create();
  call("http.fetch_send", {{"rid", streaming}});
  respond(streaming);
  const auto other = create({{"url", "http://127.0.0.1:9/"}}, "review");
  call("http.fetch_send", {{"rid", other}}, "review");

  service->page_replaced("main");
  EXPECT_EQ(net.cancelled, std::vector<std::uint64_t>{streaming});
  for (auto rid : {described, streaming}) {
    EXPECT_EQ(call("http.fetch_send", {{"rid", rid}})->error(),
              "unknown request id " + std::to_string(rid));
  }
  EXPECT_EQ(net.running.count(other), 1u) << "the review page's request goes on";
}

TEST_F(HttpServiceTest, RefusesRequestsThatCouldSmuggleOrAreOutOfScope) {
  const struct {
    Json args;
    std::string error_part;
  } cases[] = {
      {{{"url", "file:///etc/passwd"}},
       "url not allowed on the configured scope: file:///etc/passwd"},
      {{{"url", "ftp://example.com/"}},
       "url not allowed on the configured scope: ftp://example.com/"},
      {{{"url", "http://a/"}, {"method", "GET /x HTTP/1.1\r\nHost: b"}}, "`method`"},
      {{{"url", "http://a/"}, {"headers", Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})}},
       "line break"},
      {{{"url", "http://a/"}, {"headers", Json::array({Json::array({"X A", "1"})})}},
       "not a token"},
      {{{"url", "http://a/"}, {"headers", {{"X-A", "1"}}}}, "[name, value] pairs"},
      {{{"url", "http://a/"}, {"body", {{"base64", "not base64!"}}}}, "not valid Base64"},
      {{{"url", "http://a/"},
        {"body",
         {{"form",
           Json::array(
               {{{"name", "file"}, {"base64", "AAAA"}, {"filename", "a\r\nContent-Type: x"}}})}}}},
       "line break"},
      {{{"url", 5}}, "`url`"},
  };
  for (const auto& c : cases) {
    auto answer = call("http.fetch", c.args);
    ASSERT_FALSE(answer->ok()) << c.args.dump();
    EXPECT_NE(answer->error().find(c.error_part), std::string::npos)
        << c.args.dump() << " -> " << answer->error();
  }
}

TEST_F(HttpServiceTest, FormBodiesKeepTheirPartsAndBytes) {
  const auto rid =
      create({{"url", "http://127.0.0.1:9/v1/audio/transcriptions"},
              {"method", "POST"},
              {"body",
               {{"form", Json::array({{{"name", "model"}, {"value", "whisper-large-v3"}},
                                      {{"name", "file"},
                                       {"base64", base64_encode("\x00\x01\x02"s)},
                                       {"filename", "voice.mp4"},
                                       {"contentType", "audio/mp4"}}})}}}});
  call("http.fetch_send", {{"rid", rid}});
  const auto& parts = std::get<std::vector<HttpFormPart>>(net.started.at(0).body);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "model");
  EXPECT_EQ(parts[0].data, "whisper-large-v3");
  EXPECT_TRUE(parts[0].filename.empty());
  EXPECT_EQ(parts[1].data, "\x00\x01\x02"s);
  EXPECT_EQ(parts[1].filename, "voice.mp4");
  EXPECT_EQ(parts[1].content_type, "audio/mp4");
}

TEST_F(HttpServiceTest, CredentialsInTheUrlAreRefusedWithoutEchoingThem) {
  for (const char* url : {"http://user:secret@127.0.0.1:9/", "https://user@example.com/",
                          "http://:secret@example.com/"}) {
    auto answer = call("http.fetch", {{"url", url}});
    ASSERT_FALSE(answer->ok()) << url;
    EXPECT_NE(answer->error().find("may not carry credentials"), std::string::npos) << url;
    EXPECT_EQ(answer->error().find("secret"), std::string::npos) << "never echoed: " << url;
  }
  create({{"url", "http://127.0.0.1:9/v1/chat?user=a@b"}});  // an @ after the host is no login
}

// Small limits, so that the test reaches them.
class LimitedHttpServiceTest : public HttpServiceTest {
 protected:
  LimitedHttpServiceTest() : HttpServiceTest(limits()) {}
  static HttpClientLimits limits() {
    HttpClientLimits limits;
    limits.max_requests_per_window = 2;
    limits.max_requests = 3;
    limits.max_held_bytes = 100;
    return limits;
  }
  Json with_body(std::size_t bytes) {
    return {{"url", "http://127.0.0.1:9/"},
            {"method", "POST"},
            {"body", {{"text", std::string(bytes, 'b')}}}};
  }
};

TEST_F(LimitedHttpServiceTest, RequestsInFlightAreBoundedPerWindowAndInAll) {
  const auto first = create();
  create();
  const auto third = call("http.fetch", {{"url", "http://127.0.0.1:9/"}});
  EXPECT_EQ(third->error(),
            "too many HTTP requests in flight: at most 2 per window (read each response to its "
            "end or cancel it)");
  create({{"url", "http://127.0.0.1:9/"}}, "review");
  EXPECT_EQ(call("http.fetch", {{"url", "http://127.0.0.1:9/"}}, "overlay")->error(),
            "too many HTTP requests in flight: at most 3 in all (read each response to its end "
            "or cancel it)");

  // A request counts until its end was read; cancelling or finishing frees its place.
  call("http.fetch_cancel", {{"rid", first}});
  const auto again = create();
  call("http.fetch_send", {{"rid", again}});
  respond(again);
  network_side(again).on_end(success());
  EXPECT_FALSE(call("http.fetch", {{"url", "http://127.0.0.1:9/"}})->ok()) << "end not read yet";
  EXPECT_EQ(call("http.fetch_read_body", {{"rid", again}})->value(), Json({{"done", true}}));
  create();
}

TEST_F(LimitedHttpServiceTest, HeldBytesAreBoundedInAllAndTheNetworkWaitsForTheReaders) {
  const auto upload = create(with_body(60));
  EXPECT_EQ(call("http.fetch", with_body(60), "review")->error(),
            "too much HTTP data held: at most 100 bytes of request and response bodies in all");

  // Response bytes: one request's unread pieces fill what is left; the next piece to another
  // request that no read waits for is refused (paused) and goes on once that page reads.
  const auto streaming = create({{"url", "http://127.0.0.1:9/"}}, "review");
  call("http.fetch_send", {{"rid", streaming}}, "review");
  respond(streaming);
  EXPECT_TRUE(network_side(streaming).on_body(std::string(40, 'r')));
  const auto other = create();
  call("http.fetch_send", {{"rid", other}});
  respond(other);
  EXPECT_FALSE(network_side(other).on_body("waits")) << "all held bytes are taken";
  auto read = call("http.fetch_read_body", {{"rid", other}});
  EXPECT_EQ(net.resumed, std::vector<std::uint64_t>{other});
  EXPECT_TRUE(network_side(other).on_body("waits")) << "a waiting read takes it directly";
  EXPECT_EQ(body_of(*read), "waits");

  // The upload's bytes are given back when it ends.
  call("http.fetch_cancel", {{"rid", upload}});
  call("http.fetch_read_body", {{"rid", streaming}}, "review");
  EXPECT_TRUE(call("http.fetch", with_body(90), "review")->ok());
}

}  // namespace
}  // namespace kestro
