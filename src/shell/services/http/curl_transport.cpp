// The pages' HTTP requests over libcurl. One worker thread drives every transfer through one
// multi handle, so connections to a provider are kept and reused between requests; other threads
// only queue commands and wake it. Nothing here sets a time limit on a page's request: the pages
// decide when to give up, and cancelling a transfer closes its connection (the back end's own
// reads may carry a deadline and a size limit, which end the transfer with an error). The
// connection cache is bounded, and once no request has run for a while every idle connection is
// closed. Redirects are followed here, not by libcurl, so that the next request carries only what
// it may (http_redirect.hpp).

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "core/ascii_case.hpp"
#include "shell/services/http/curl_library.hpp"
#include "shell/services/http/http_redirect.hpp"
#include "shell/services/http/http_transport.hpp"

namespace kestro {
namespace {

constexpr long kMaxRedirects = 10;
// Idle time before the first probe of a connection, and between probes (the kernel gives up
// after its own number of unanswered probes, nine by default).
constexpr long kKeepaliveIdleSeconds = 30;
constexpr long kKeepaliveIntervalSeconds = 15;
// curl_multi_poll also returns when curl's own timers are due or when woken up; this only bounds
// how long an idle worker sleeps between looks at its queue.
constexpr int kIdlePollMs = 60'000;

using Clock = std::chrono::steady_clock;

std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string too_large_text(std::uint64_t limit) {
  return "the answer is larger than " + size_text(limit);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return true;
  }
  return false;
}

// A server on this computer: localhost, 127.0.0.0/8 or [::1] (as libcurl writes the host).
bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The certificates a server's must chain to, where the user chose them for every program that
// uses OpenSSL: SSL_CERT_FILE (a file of them) and SSL_CERT_DIR (a folder hashed the OpenSSL way).
// Empty: libcurl's own, the system's store. libcurl names its built-in store itself and so never
// reads these: a user behind a company's TLS-intercepting proxy, or with a local server's own CA,
// would have every request refused as "unable to get local issuer certificate".
struct TrustedCertificates {
  std::string file;
  std::string folder;

  static TrustedCertificates from_environment() {
    auto text = [](const char* name) {
      const char* value = std::getenv(name);
      return std::string(value != nullptr ? value : "");
    };
    return TrustedCertificates{text("SSL_CERT_FILE"), text("SSL_CERT_DIR")};
  }
};

struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  HttpRequest request;  // what is being sent now, kept for the next hop of a redirect
  long redirects = 0;
  HttpCallbacks callbacks;
  HttpResponseHead head;  // the response whose header lines are being read
  bool head_delivered = false;
  bool head_has_location = false;
  bool redirected = false;  // the response is a redirect to follow: its body is dropped
  Clock::time_point started = Clock::now();  // the deadline counts from here, over every hop
  std::uint64_t body_bytes = 0;              // of the response being delivered
  std::string refusal;                       // why this side ended the transfer, if it did
  char error[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { release(); }

  // Lets go of the handle and what it was set up with, before the next hop or at the end.
  void release() {
    if (easy != nullptr) curl_library().easy_cleanup(easy);
    if (header_list != nullptr) curl_library().slist_free_all(header_list);
    if (mime != nullptr) curl_library().mime_free(mime);
    easy = nullptr;
    header_list = nullptr;
    mime = nullptr;
    head = HttpResponseHead{};
    head_has_location = false;
    redirected = false;
    body_bytes = 0;
    refusal.clear();
    error[0] = '\0';
  }

  // libcurl measures the time from its own clock reading, taken a moment after `started` and
  // rounded to milliseconds: a deadline it reports may fall a little short of ours.
  bool past_deadline() const {
    constexpr auto kClockSlack = std::chrono::milliseconds(250);
    return request.deadline_seconds > 0 &&
           Clock::now() - started + kClockSlack >= std::chrono::seconds(request.deadline_seconds);
  }

  void deliver_head() {
    if (head_delivered) return;
    head_delivered = true;
    long status = 0;
    curl_library().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    head.status = status;
    char* url = nullptr;
    if (curl_library().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
        url != nullptr) {
      head.url = url;
    }
    if (callbacks.on_head) callbacks.on_head(std::move(head));
  }

  std::string failure_text(CURLcode code) const {
    if (!refusal.empty()) return refusal;
    if (code == CURLE_FILESIZE_EXCEEDED && request.max_body_bytes > 0) {
      return too_large_text(request.max_body_bytes);
    }
    if (code == CURLE_OPERATION_TIMEDOUT && past_deadline()) {
      return "no complete answer within " + std::to_string(request.deadline_seconds) + " s";
    }
    std::string text = error[0] != '\0' ? error : curl_library().easy_strerror(code);
    // TLS's own words ("SSL_ERROR_SYSCALL", "wrong version number") for what is most often an
    // https:// address typed for a local server that speaks plain HTTP.
    if (code == CURLE_SSL_CONNECT_ERROR) {
      text =
          "no secure (TLS) connection could be made with the server; if it speaks plain HTTP, "
          "its address starts with http:// (" +
          text + ")";
    }
    return text;
  }
};

size_t on_header_line(char* buffer, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const size_t length = size * count;
  if (transfer->head_delivered) return length;  // trailers after the body
  std::string_view line = trim(std::string_view(buffer, length));
  if (line.starts_with("HTTP/")) {
    // A new response: an interim one, a redirect or the final one.
    transfer->head = HttpResponseHead{};
    transfer->head_has_location = false;
    std::string_view rest = line.substr(std::min(line.size(), line.find(' ')));
    rest = trim(rest);
    const auto space = rest.find(' ');
    transfer->head.status_text =
        space == std::string_view::npos ? std::string() : std::string(trim(rest.substr(space)));
    return length;
  }
  if (line.empty()) {
    long status = 0;
    curl_library().easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // interim
    if (is_followed_redirect(status) && transfer->head_has_location) {
      transfer->redirected = true;  // followed once this response is over
      return length;
    }
    transfer->deliver_head();
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name(trim(line.substr(0, colon)));
  if (name.empty()) return length;
  if (name.size() == 8 && strncasecmp(name.c_str(), "location", 8) == 0) {
    transfer->head_has_location = true;
  }
  transfer->head.headers.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
  return length;
}

size_t on_body_piece(char* buffer, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const size_t length = size * count;
  if (transfer->redirected) return length;
  transfer->deliver_head();
  const std::uint64_t limit = transfer->request.max_body_bytes;
  if (limit > 0 && transfer->body_bytes + length > limit) {
    // Nothing more is read: a body that never ends would otherwise be read for as long as the
    // server sends it.
    transfer->refusal = too_large_text(limit);
    return 0;
  }
  transfer->body_bytes += length;
  if (transfer->callbacks.on_body &&
      !transfer->callbacks.on_body(std::string_view(buffer, length))) {
    return CURL_WRITEFUNC_PAUSE;
  }
  return length;
}

struct StartCommand {
  std::uint64_t id;
  HttpRequest request;
  HttpCallbacks callbacks;
};
struct CancelCommand {
  std::uint64_t id;
};
struct ResumeCommand {
  std::uint64_t id;
};
using Command = std::variant<StartCommand, CancelCommand, ResumeCommand>;

class CurlTransport : public HttpTransport {
 public:
  // libcurl and its TLS library are set up when the program is ready for work (prepare) or by
  // the first request, whichever comes first, and the worker starts with the first request: the
  // start-up pays neither for them.
  explicit CurlTransport(CurlTransportOptions options)
      : options_(options), trusted_(TrustedCertificates::from_environment()) {}

  ~CurlTransport() override {
    if (preparing_.joinable()) preparing_.join();
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
      if (multi_ == nullptr) return;  // never used
      curl_library().multi_wakeup(multi_);
    }
    if (worker_.joinable()) worker_.join();
    for (auto& [id, transfer] : transfers_)
      curl_library().multi_remove_handle(multi_, transfer->easy);
    transfers_.clear();
    curl_library().multi_cleanup(multi_);
  }

  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  void start(std::uint64_t id, HttpRequest request, HttpCallbacks callbacks) override {
    if (load_curl_library() == nullptr) {
      refuse(std::move(callbacks), "cannot load libcurl: " + curl_library_error());
      return;
    }
    queue(StartCommand{id, std::move(request), std::move(callbacks)});
  }
  void cancel(std::uint64_t id) override { queue(CancelCommand{id}); }
  void resume(std::uint64_t id) override { queue(ResumeCommand{id}); }
  void prepare() override {
    if (preparing_.joinable()) return;
    try {
      preparing_ = std::thread([] { load_curl_library(); });
    } catch (const std::system_error&) {
      // No thread to be had: the first request loads the library, as before.
    }
  }

 private:
  CURLM* new_multi() const {
    CURLM* multi = curl_library().multi_init();
    curl_library().multi_setopt(multi, CURLMOPT_MAXCONNECTS, options_.max_cached_connections);
    return multi;
  }

  // Ends a request that cannot start. From a thread of its own, as every other outcome arrives
  // on the worker: the caller may hold a lock that its end callback takes.
  static void refuse(HttpCallbacks callbacks, std::string why) {
    if (!callbacks.on_end) return;
    try {
      std::thread([on_end = std::move(callbacks.on_end), why = std::move(why)]() mutable {
        on_end(make_error(std::move(why)));
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the request stays unanswered, as the page's own time limit allows.
    }
  }

  void queue(Command command) {
    std::lock_guard guard(lock_);
    // Before the first request there is nothing to cancel or resume, and libcurl may not be loaded.
    if (multi_ == nullptr && !std::holds_alternative<StartCommand>(command)) return;
    commands_.push_back(std::move(command));
    if (multi_ == nullptr) multi_ = new_multi();
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    curl_library().multi_wakeup(multi_);  // under the lock: the worker may replace the multi handle
  }

  void run() {
    Clock::time_point idle_since = Clock::now();
    bool may_hold_connections = false;
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        commands.swap(commands_);
      }
      for (Command& command : commands) handle(command);
      int running = 0;
      curl_library().multi_perform(multi_, &running);
      finish_done_transfers();

      int wait_ms = kIdlePollMs;
      if (!transfers_.empty()) {
        may_hold_connections = true;
        idle_since = Clock::now();
      } else if (may_hold_connections) {
        const auto idle = Clock::now() - idle_since;
        if (idle >= options_.close_idle_after) {
          close_idle_connections();
          may_hold_connections = false;
        } else {
          wait_ms = static_cast<int>(std::min<long long>(
              kIdlePollMs,
              std::chrono::ceil<std::chrono::milliseconds>(options_.close_idle_after - idle)
                  .count()));
        }
      }
      curl_library().multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
  }

  // libcurl closes a cached connection only when it next looks at its cache, so a program that
  // stops fetching would keep them for good: a fresh multi handle closes them all. Only while no
  // transfer runs.
  void close_idle_connections() {
    std::lock_guard guard(lock_);
    curl_library().multi_cleanup(multi_);
    multi_ = new_multi();
  }

  void handle(Command& command) {
    if (auto* start = std::get_if<StartCommand>(&command)) return begin(*start);
    if (auto* cancel = std::get_if<CancelCommand>(&command)) {
      auto it = transfers_.find(cancel->id);
      if (it == transfers_.end()) return;
      // Removing a transfer that is not complete closes its connection.
      curl_library().multi_remove_handle(multi_, it->second->easy);
      transfers_.erase(it);
      return;
    }
    if (auto* resume = std::get_if<ResumeCommand>(&command)) {
      auto it = transfers_.find(resume->id);
      if (it != transfers_.end()) curl_library().easy_pause(it->second->easy, CURLPAUSE_CONT);
    }
  }

  void begin(StartCommand& start) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = start.id;
    transfer->callbacks = std::move(start.callbacks);
    transfer->request = std::move(start.request);
    if (auto started = launch(*transfer); !started) {
      if (transfer->callbacks.on_end) transfer->callbacks.on_end(std::move(started));
      return;
    }
    transfers_.emplace(start.id, std::move(transfer));
  }

  // Sets up a handle for the transfer's request and adds it to the multi handle.
  Result<void> launch(Transfer& transfer) {
    // The page's check refuses such URLs already; this one guards every hop of a redirect too.
    if (url_has_credentials(transfer.request.url)) {
      return make_error(std::string(kCredentialsInUrl));
    }
    transfer.easy = curl_library().easy_init();
    if (transfer.easy == nullptr) return make_error("out of memory");
    if (auto set = configure(transfer, trusted_); !set) return set;
    curl_library().multi_add_handle(multi_, transfer.easy);
    return success();
  }

  // The next hop of a redirected transfer; answers false when the transfer ended with it.
  bool follow_redirect(Transfer& transfer) {
    char* location = nullptr;
    curl_library().easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
    long status = 0;
    curl_library().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_library().multi_remove_handle(multi_, transfer.easy);
    Result<void> outcome = success();
    if (location == nullptr) {
      outcome = make_error("redirect without a usable location");
    } else if (transfer.redirects >= kMaxRedirects) {
      outcome = make_error("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    } else {
      auto next = redirected_request(transfer.request, status, transfer.request.url, location);
      if (next) {
        transfer.release();
        transfer.request = std::move(next).value();
        ++transfer.redirects;
        outcome = launch(transfer);
        if (outcome) return true;
      } else {
        outcome = std::move(next).take_error();
      }
    }
    if (transfer.callbacks.on_end) transfer.callbacks.on_end(std::move(outcome));
    return false;
  }

  static Result<void> configure(Transfer& transfer, const TrustedCertificates& trusted) {
    const HttpRequest& request = transfer.request;
    CURL* easy = transfer.easy;
    if (!trusted.file.empty()) {
      curl_library().easy_setopt(easy, CURLOPT_CAINFO, trusted.file.c_str());
    }
    if (!trusted.folder.empty()) {
      curl_library().easy_setopt(easy, CURLOPT_CAPATH, trusted.folder.c_str());
    }
    // A proxy from the environment never carries a request to this computer: its loopback is
    // the proxy's own machine, so a local model server, with a company's proxy set for the whole
    // session and no no_proxy naming it, answered with the proxy's error page.
    const auto origin = http_url_origin(request.url);
    if (origin && is_loopback_host(origin.value().host)) {
      curl_library().easy_setopt(easy, CURLOPT_PROXY, "");
    }
    curl_library().easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_library().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_library().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Every hop of a redirect is a transfer of its own (follow_redirect), so the protocols set
    // here hold after redirects too.
    curl_library().easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                               request.https_only ? "https" : "http,https");
    curl_library().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection whose other end went away without a word (the computer slept, the network
    // changed under it) would wait for its answer for ever, and a run waiting for it would keep
    // every later hotkey press away. Probing an idle connection ends such a one with an error
    // after a few minutes; a provider that is only slow still answers the probes.
    curl_library().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_library().easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepaliveIdleSeconds);
    curl_library().easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepaliveIntervalSeconds);
    if (request.deadline_seconds > 0) {
      // What is left of the whole request's time: a redirect's next hop gets only the rest.
      const auto left =
          std::chrono::seconds(request.deadline_seconds) - (Clock::now() - transfer.started);
      const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      if (left_ms <= 0) {
        return make_error("no complete answer within " + std::to_string(request.deadline_seconds) +
                          " s");
      }
      curl_library().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left_ms));
    }
    if (request.max_body_bytes > 0) {
      // Refused at once when the announced length is larger; counted in on_body_piece otherwise.
      curl_library().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                                 static_cast<curl_off_t>(request.max_body_bytes));
    }
    if (request.stall_seconds > 0) {
      // Less than one byte a second for that long, from the start on (a server that accepts
      // the connection and never answers included), ends the transfer with an error.
      curl_library().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_library().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stall_seconds);
      curl_library().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.stall_seconds);
    }
    curl_library().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_library().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_library().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_library().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_library().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_piece);
    curl_library().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (!has_header(request.headers, "Accept-Encoding")) {
      curl_library().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // whatever curl can decode
    }

    for (const auto& [name, value] : request.headers) {
      // "Name;" is curl's way of sending a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      transfer.header_list = curl_library().slist_append(transfer.header_list, line.c_str());
    }
    // curl would otherwise wait for a "100 Continue" before sending larger bodies, and label
    // plain bodies as form-encoded.
    if (!has_header(request.headers, "Expect")) {
      transfer.header_list = curl_library().slist_append(transfer.header_list, "Expect:");
    }
    if (std::holds_alternative<std::string>(request.body) &&
        !has_header(request.headers, "Content-Type")) {
      transfer.header_list = curl_library().slist_append(transfer.header_list, "Content-Type:");
    }
    curl_library().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list);

    if (const auto* bytes = std::get_if<std::string>(&request.body)) {
      // Not copied: the transfer keeps its request for as long as the handle lives.
      curl_library().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(bytes->size()));
      curl_library().easy_setopt(easy, CURLOPT_POSTFIELDS, bytes->data());
    } else if (const auto* parts = std::get_if<std::vector<HttpFormPart>>(&request.body)) {
      transfer.mime = curl_library().mime_init(easy);
      for (const HttpFormPart& part : *parts) {
        curl_mimepart* field = curl_library().mime_addpart(transfer.mime);
        curl_library().mime_name(field, part.name.c_str());
        curl_library().mime_data(field, part.data.data(), part.data.size());
        if (!part.filename.empty()) curl_library().mime_filename(field, part.filename.c_str());
        if (!part.content_type.empty()) curl_library().mime_type(field, part.content_type.c_str());
      }
      curl_library().easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
    }

    const std::string& method = request.method;
    if (method == "HEAD") {
      curl_library().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && std::holds_alternative<std::monostate>(request.body)) {
      curl_library().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method != "POST" || std::holds_alternative<std::monostate>(request.body)) {
      curl_library().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return success();
  }

  void finish_done_transfers() {
    int left = 0;
    while (CURLMsg* message = curl_library().multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* done = nullptr;
      curl_library().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
      const CURLcode code = message->data.result;
      auto it = done != nullptr ? transfers_.find(done->id) : transfers_.end();
      if (it == transfers_.end()) continue;
      if (code == CURLE_OK && it->second->redirected) {
        if (!follow_redirect(*it->second)) transfers_.erase(it);
        continue;
      }
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      transfers_.erase(it);
      curl_library().multi_remove_handle(multi_, transfer->easy);
      Result<void> outcome = success();
      if (code == CURLE_OK) {
        transfer->deliver_head();
      } else {
        outcome = make_error(transfer->failure_text(code));
      }
      if (transfer->callbacks.on_end) transfer->callbacks.on_end(std::move(outcome));
    }
  }

  const CurlTransportOptions options_;
  const TrustedCertificates trusted_;
  CURLM* multi_ = nullptr;  // replaced by the worker under the lock
  std::mutex lock_;
  std::deque<Command> commands_;
  bool stopping_ = false;
  std::thread worker_;
  std::thread preparing_;  // loads the library in the background; joined on the way out
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // worker thread only
};

}  // namespace

std::unique_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options) {
  return std::make_unique<CurlTransport>(options);
}

}  // namespace kestro
