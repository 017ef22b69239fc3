// The page HTTP client. A page describes a request (http.fetch, checked against the admitted URL
// scope before anything else), sends it (http.fetch_send answers when the response's status and
// headers are in) and then pulls the body piece by piece (http.fetch_read_body answers as soon
// as bytes arrive, or at once with what has arrived meanwhile). Cancelling works at every stage
// and closes the connection. Requests belong to the page that made them.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/json_args.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/resource_ids.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

// A page that stops reading pauses the transfer once this much is waiting for it.
constexpr std::size_t kPauseAbove = 1u << 20;
// One read answers at most this much, so a single answer stays small.
constexpr std::size_t kMaxReadBytes = 1u << 20;

enum class Phase { Created, Sending, Receiving };

struct PageRequest {
  std::string window;
  Phase phase = Phase::Created;
  HttpRequest request;  // until it is sent
  CommandReply send_reply;
  CommandReply read_reply;
  std::deque<std::string> pieces;
  std::size_t buffered = 0;
  bool paused = false;
  bool finished = false;
  std::optional<std::string> failure;
};

Json head_json(const HttpResponseHead& head) {
  Json headers = Json::array();
  for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
  return Json{{"status", head.status},
              {"statusText", head.status_text},
              {"url", head.url},
              {"headers", std::move(headers)}};
}

// Replies are sent after the table's lock is released: a reply may run its sink at once.
struct Answers {
  std::vector<std::pair<CommandReply, CommandResult>> list;
  void add(CommandReply& reply, CommandResult result) {
    if (!reply.answered()) list.emplace_back(std::move(reply), std::move(result));
  }
  ~Answers() {
    for (auto& [reply, result] : list) reply.send(std::move(result));
  }
};

class HttpService : public ShellService, public ResourceHolder {
 public:
  explicit HttpService(std::unique_ptr<HttpTransport> transport)
      : transport_(std::move(transport)) {}

  ~HttpService() override {
    // Stops the transport's thread first, so no callback reaches the table being destroyed.
    transport_.reset();
  }

  std::string_view name() const override { return "http"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  // A page that goes away leaves no transfer running: an abandoned stream would otherwise hold
  // its connection open for good.
  void page_replaced(std::string_view window_label) override {
    Answers answers;
    std::vector<std::uint64_t> started;
    {
      std::lock_guard guard(lock_);
      for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->second.window != window_label) {
          ++it;
          continue;
        }
        if (it->second.phase != Phase::Created && !it->second.finished)
          started.push_back(it->first);
        answers.add(it->second.send_reply, make_error("request cancelled"));
        answers.add(it->second.read_reply, make_error("request cancelled"));
        it = requests_.erase(it);
      }
    }
    for (std::uint64_t rid : started) transport_->cancel(rid);
  }

  void call(PageCall& call, const UrlScope& scope) override {
    const std::string& op = call.name;
    if (op == "http.fetch") return create(call, scope);
    auto rid = ArgReader(op, call.args).u64("rid");
    if (!rid) return call.reply.fail(rid.error());
    if (op == "http.fetch_send") return send(call, rid.value());
    if (op == "http.fetch_read_body") return read_body(call, rid.value());
    if (op == "http.fetch_cancel" || op == "http.fetch_cancel_body") {
      return cancel(call, rid.value());
    }
    call.reply.fail("command " + op + " not found");
  }

  // resources.close on a request: the same as cancelling it.
  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    return drop(rid, window_label);
  }

 private:
  void create(PageCall& call, const UrlScope& scope) {
    auto request = read_http_request(call.args);
    if (!request) return call.reply.fail(request.error());
    if (!scope_allows(scope, request.value().url)) {
      return call.reply.fail("url not allowed on the configured scope: " + request.value().url);
    }
    std::uint64_t rid = 0;
    {
      std::lock_guard guard(lock_);
      rid = next_resource_id();
      PageRequest& entry = requests_[rid];
      entry.window = call.window_label;
      entry.request = std::move(request).value();
    }
    call.reply.ok(rid);
  }

  // The caller's own request, or nullptr. Holds the lock.
  PageRequest* find(std::uint64_t rid, const std::string& window) {
    auto it = requests_.find(rid);
    if (it == requests_.end() || it->second.window != window) return nullptr;
    return &it->second;
  }

  static std::string unknown(std::uint64_t rid) {
    return "unknown request id " + std::to_string(rid);
  }

  void send(PageCall& call, std::uint64_t rid) {
    HttpRequest request;
    {
      std::lock_guard guard(lock_);
      PageRequest* entry = find(rid, call.window_label);
      if (entry == nullptr) return call.reply.fail(unknown(rid));
      if (entry->phase != Phase::Created) {
        return call.reply.fail("request " + std::to_string(rid) + " was already sent");
      }
      entry->phase = Phase::Sending;
      entry->send_reply = std::move(call.reply);
      request = std::move(entry->request);
    }
    transport_->start(
        rid, std::move(request),
        HttpCallbacks{[this, rid](HttpResponseHead head) { on_head(rid, head); },
                      [this, rid](std::string_view piece) { return on_body(rid, piece); },
                      [this, rid](Result<void> outcome) { on_end(rid, outcome); }});
  }

  void on_head(std::uint64_t rid, const HttpResponseHead& head) {
    Answers answers;
    std::lock_guard guard(lock_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) return;
    it->second.phase = Phase::Receiving;
    answers.add(it->second.send_reply, head_json(head));
  }

  bool on_body(std::uint64_t rid, std::string_view piece) {
    Answers answers;
    std::lock_guard guard(lock_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) return true;  // cancelled: the transport drops it shortly
    PageRequest& entry = it->second;
    if (!entry.read_reply.answered()) {
      // A read is waiting: the piece goes straight to the page.
      answers.add(entry.read_reply, Json{{"data", base64_encode(piece)}});
      return true;
    }
    if (entry.buffered >= kPauseAbove) {
      entry.paused = true;
      return false;
    }
    entry.pieces.emplace_back(piece);
    entry.buffered += piece.size();
    return true;
  }

  void on_end(std::uint64_t rid, const Result<void>& outcome) {
    Answers answers;
    std::lock_guard guard(lock_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) return;
    PageRequest& entry = it->second;
    entry.finished = true;
    if (!outcome) entry.failure = outcome.error();
    if (entry.phase == Phase::Sending) {
      answers.add(entry.send_reply, make_error("error sending request: " + outcome.error()));
      requests_.erase(it);
      return;
    }
    if (!entry.read_reply.answered()) finish_read(it, answers);
  }

  // Answers the waiting read with the end of the body and forgets the request. Holds the lock.
  void finish_read(std::map<std::uint64_t, PageRequest>::iterator it, Answers& answers) {
    PageRequest& entry = it->second;
    if (entry.failure) {
      answers.add(entry.read_reply,
                  make_error("error reading the response body: " + *entry.failure));
    } else {
      answers.add(entry.read_reply, Json{{"done", true}});
    }
    requests_.erase(it);
  }

  void read_body(PageCall& call, std::uint64_t rid) {
    Answers answers;
    bool resume = false;
    {
      std::lock_guard guard(lock_);
      auto it = requests_.find(rid);
      if (it == requests_.end() || it->second.window != call.window_label) {
        return call.reply.fail(unknown(rid));
      }
      PageRequest& entry = it->second;
      if (entry.phase != Phase::Receiving) {
        return call.reply.fail("the response to request " + std::to_string(rid) +
                               " has not arrived");
      }
      if (!entry.read_reply.answered()) {
        return call.reply.fail("a body read of request " + std::to_string(rid) +
                               " is already waiting");
      }
      entry.read_reply = std::move(call.reply);
      if (!entry.pieces.empty()) {
        std::string joined;
        while (!entry.pieces.empty() &&
               (joined.empty() || joined.size() + entry.pieces.front().size() <= kMaxReadBytes)) {
          joined += entry.pieces.front();
          entry.pieces.pop_front();
        }
        entry.buffered -= joined.size();
        answers.add(entry.read_reply, Json{{"data", base64_encode(joined)}});
        if (entry.paused && entry.buffered < kPauseAbove) {
          entry.paused = false;
          resume = true;
        }
      } else if (entry.finished) {
        finish_read(it, answers);
      }
    }
    if (resume) transport_->resume(rid);
  }

  void cancel(PageCall& call, std::uint64_t rid) {
    // Cancelling what has ended already (or never was) is not an error.
    drop(rid, call.window_label);
    call.reply.ok(nullptr);
  }

  // Forgets the window's request, answering what waits on it; false when there was none.
  bool drop(std::uint64_t rid, std::string_view window) {
    Answers answers;
    bool started = false;
    {
      std::lock_guard guard(lock_);
      auto it = requests_.find(rid);
      if (it == requests_.end() || it->second.window != window) return false;
      PageRequest& entry = it->second;
      started = entry.phase != Phase::Created && !entry.finished;
      answers.add(entry.send_reply, make_error("request cancelled"));
      answers.add(entry.read_reply, make_error("request cancelled"));
      requests_.erase(it);
    }
    if (started) transport_->cancel(rid);
    return true;
  }

  std::mutex lock_;
  std::map<std::uint64_t, PageRequest> requests_;
  std::unique_ptr<HttpTransport> transport_;
};

}  // namespace

std::unique_ptr<ShellService> make_http_service(std::unique_ptr<HttpTransport> transport) {
  return std::make_unique<HttpService>(std::move(transport));
}

std::unique_ptr<ShellService> make_http_service() {
  return make_http_service(make_curl_transport());
}

}  // namespace kestro
