// The page HTTP client. A page describes a request (http.fetch, checked against the admitted URL
// scope before anything else), sends it (http.fetch_send answers when the response's status and
// headers are in) and then pulls the body piece by piece (http.fetch_read_body answers as soon
// as bytes arrive, or at once with what has arrived meanwhile). Reads may come right behind the
// send, before the headers are in, and two may wait at once: each is answered by the next piece
// in turn. A streamed answer's first pieces come right behind its headers and often one by one
// (a provider sends the role first, then the first words); with one read waiting and none sent
// before the headers reached the page, each of them waited for a round trip through the page,
// which may be busy drawing. Cancelling works at every stage and closes the connection. Requests
// belong to the page that made them.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/json_args.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

// A page that stops reading pauses the transfer once this much is waiting for it.
constexpr std::size_t kPauseAbove = 1u << 20;

std::string size_text(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}
// One read answers at most this much, so a single answer stays small.
constexpr std::size_t kMaxReadBytes = 1u << 20;
// How many body reads of one request may wait at once.
constexpr std::size_t kMaxWaitingReads = 2;

enum class Phase { Created, Sending, Receiving };

struct PageRequest {
  std::string window;
  Phase phase = Phase::Created;
  HttpRequest request;         // until it is sent
  std::size_t body_bytes = 0;  // held for it (by the service, then the transport) until it ends
  CommandReply send_reply;
  std::deque<CommandReply> waiting_reads;  // oldest first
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

// Answers every read still waiting on a request with the same result.
void answer_waiting_reads(std::deque<CommandReply>& reads, Answers& answers,
                          const CommandResult& result) {
  for (CommandReply& read : reads) answers.add(read, result);
  reads.clear();
}

std::size_t body_size(const HttpRequest& request) {
  if (const auto* bytes = std::get_if<std::string>(&request.body)) return bytes->size();
  std::size_t size = 0;
  if (const auto* parts = std::get_if<std::vector<HttpFormPart>>(&request.body)) {
    for (const HttpFormPart& part : *parts) size += part.data.size();
  }
  return size;
}

class HttpService : public ShellService, public ResourceHolder {
 public:
  HttpService(std::unique_ptr<HttpTransport> transport, HttpClientLimits limits)
      : transport_(std::move(transport)), limits_(limits) {}

  ~HttpService() override {
    // Stops the transport's thread first, so no callback reaches the table being destroyed.
    transport_.reset();
  }

  std::string_view name() const override { return "http"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  // A page that goes away leaves no transfer running: an abandoned stream would otherwise hold
  // its connection open for good.
  // The first request of a run would otherwise load libcurl and its TLS library itself, about
  // 150 ms on a loaded machine, while the user waits for a translation.
  void pages_loaded() override { transport_->prepare(); }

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
        answer_waiting_reads(it->second.waiting_reads, answers, make_error("request cancelled"));
        it = forget(it);
      }
    }
    for (std::uint64_t rid : started) transport_->cancel(rid);
  }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  // resources.close on a request: the same as cancelling it.
  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    return drop(rid, window_label);
  }

 public:  // the operations: the tables below name them
  void create(PageCall& call, const UrlScope& scope) {
    auto request = read_http_request(call.args);
    if (!request) return call.reply.fail(request.error());
    if (!scope_allows(scope, request.value().url)) {
      return call.reply.fail("url not allowed on the configured scope: " + request.value().url);
    }
    const std::size_t body_bytes = body_size(request.value());
    std::uint64_t rid = 0;
    {
      std::lock_guard guard(lock_);
      if (auto refused = over_limit(call.window_label, body_bytes)) {
        return call.reply.fail(*refused);
      }
      rid = next_resource_id();
      PageRequest& entry = requests_[rid];
      entry.window = call.window_label;
      entry.request = std::move(request).value();
      entry.body_bytes = body_bytes;
      ++per_window_[entry.window];
      held_bytes_ += body_bytes;
    }
    call.reply.ok(rid);
  }

  // Why one more request of this window would be too many, if it would. Holds the lock.
  std::optional<std::string> over_limit(const std::string& window, std::size_t body_bytes) const {
    auto count = per_window_.find(window);
    if (count != per_window_.end() && count->second >= limits_.max_requests_per_window) {
      return "too many HTTP requests in flight: at most " +
             std::to_string(limits_.max_requests_per_window) +
             " per window (read each response to its end or cancel it)";
    }
    if (requests_.size() >= limits_.max_requests) {
      return "too many HTTP requests in flight: at most " + std::to_string(limits_.max_requests) +
             " in all (read each response to its end or cancel it)";
    }
    if (held_bytes_ + body_bytes > limits_.max_held_bytes) {
      return "too much HTTP data held: at most " + size_text(limits_.max_held_bytes) +
             " of request and response bodies in all";
    }
    return std::nullopt;
  }

  // Drops a request from the table with what it counts against the limits. Holds the lock.
  std::map<std::uint64_t, PageRequest>::iterator forget(
      std::map<std::uint64_t, PageRequest>::iterator it) {
    PageRequest& entry = it->second;
    held_bytes_ -= entry.body_bytes + entry.buffered;
    if (auto count = per_window_.find(entry.window); count != per_window_.end()) {
      if (--count->second == 0) per_window_.erase(count);
    }
    return requests_.erase(it);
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

 private:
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
    if (!entry.waiting_reads.empty()) {
      // A read is waiting: the piece goes straight to the page.
      answers.add(entry.waiting_reads.front(), Json{{"data", base64_encode(piece)}});
      entry.waiting_reads.pop_front();
      return true;
    }
    // Waits in the transport (paused) while this page has enough unread, or all pages together.
    if (entry.buffered >= kPauseAbove || held_bytes_ >= limits_.max_held_bytes) {
      entry.paused = true;
      return false;
    }
    entry.pieces.emplace_back(piece);
    entry.buffered += piece.size();
    held_bytes_ += piece.size();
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
      answer_waiting_reads(entry.waiting_reads, answers,
                           make_error("error sending request: " + outcome.error()));
      forget(it);
      return;
    }
    if (!entry.waiting_reads.empty()) finish_read(it, answers);
  }

  // Answers the waiting reads with the end of the body and forgets the request. Holds the lock.
  void finish_read(std::map<std::uint64_t, PageRequest>::iterator it, Answers& answers) {
    PageRequest& entry = it->second;
    if (entry.failure) {
      answer_waiting_reads(entry.waiting_reads, answers,
                           make_error("error reading the response body: " + *entry.failure));
    } else {
      answer_waiting_reads(entry.waiting_reads, answers, Json{{"done", true}});
    }
    forget(it);
  }

 public:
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
      if (entry.phase == Phase::Created) {
        return call.reply.fail("the response to request " + std::to_string(rid) +
                               " has not arrived");
      }
      if (entry.waiting_reads.size() >= kMaxWaitingReads) {
        return call.reply.fail(std::to_string(kMaxWaitingReads) + " body reads of request " +
                               std::to_string(rid) + " are already waiting");
      }
      entry.waiting_reads.push_back(std::move(call.reply));
      if (!entry.pieces.empty()) {
        std::string joined;
        while (!entry.pieces.empty() &&
               (joined.empty() || joined.size() + entry.pieces.front().size() <= kMaxReadBytes)) {
          joined += entry.pieces.front();
          entry.pieces.pop_front();
        }
        entry.buffered -= joined.size();
        held_bytes_ -= joined.size();
        // Pieces wait here only while no read does, so this read is the only one.
        answers.add(entry.waiting_reads.front(), Json{{"data", base64_encode(joined)}});
        entry.waiting_reads.pop_front();
      } else if (entry.finished) {
        return finish_read(it, answers);
      }
      // A paused transfer goes on once its page reads: a waiting read takes the next piece
      // directly, whatever the other pages hold.
      if (entry.paused && entry.buffered < kPauseAbove) {
        entry.paused = false;
        resume = true;
      }
    }
    if (resume) transport_->resume(rid);
  }

  void cancel(PageCall& call, std::uint64_t rid) {
    // Cancelling what has ended already (or never was) is not an error.
    drop(rid, call.window_label);
    call.reply.ok(nullptr);
  }

 private:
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
      answer_waiting_reads(entry.waiting_reads, answers, make_error("request cancelled"));
      forget(it);
    }
    if (started) transport_->cancel(rid);
    return true;
  }

  std::mutex lock_;
  std::map<std::uint64_t, PageRequest> requests_;
  std::map<std::string, std::size_t, std::less<>> per_window_;
  std::size_t held_bytes_ = 0;  // request bodies and unread response pieces, of all requests
  std::unique_ptr<HttpTransport> transport_;
  const HttpClientLimits limits_;
};

// http.fetch describes a request; the others act on one, named by its "rid".
using FetchOperation =
    ServiceOperation<void (HttpService::*)(PageCall& call, const UrlScope& scope)>;
constexpr FetchOperation kFetchOperations[] = {
    {"http.fetch", &HttpService::create},
};
using RequestOperation = ServiceOperation<void (HttpService::*)(PageCall& call, std::uint64_t rid)>;
constexpr RequestOperation kRequestOperations[] = {
    {"http.fetch_send", &HttpService::send},
    {"http.fetch_read_body", &HttpService::read_body},
    {"http.fetch_cancel", &HttpService::cancel},
    {"http.fetch_cancel_body", &HttpService::cancel},
};

void HttpService::call(PageCall& call, const UrlScope& scope) {
  if (auto* fetch = find_operation(kFetchOperations, call.name))
    return (this->**fetch)(call, scope);
  auto rid = ArgReader(call.name, call.args).u64("rid");
  if (!rid) return call.reply.fail(rid.error());
  if (auto* run = find_operation(kRequestOperations, call.name))
    return (this->**run)(call, rid.value());
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> HttpService::operations() const {
  return operation_names(kFetchOperations, kRequestOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_http_service(std::unique_ptr<HttpTransport> transport,
                                                HttpClientLimits limits) {
  return std::make_unique<HttpService>(std::move(transport), limits);
}

std::unique_ptr<ShellService> make_http_service() {
  return make_http_service(make_curl_transport());
}

}  // namespace kestro
