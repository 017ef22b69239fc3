// The update service. updater.check fetches the configured manifest and, when it offers a newer
// version for this platform, answers a handle with the version and notes. updater.download
// fetches that package into "<Product>-<version>-updater-<random>" in the temporary directory
// (telling the calling page "Started", "Progress" and "Finished" as "update-download" events)
// and checks its minisign signature with the built-in key; updater.install then replaces the
// installed program in one rename; updater.download_and_install does both. The download folder
// is removed whatever the outcome, and nothing is installed unless the signature holds.

#include <cctype>
#include <map>
#include <utility>
#include <vector>
#include <mutex>

#include "core/json_args.hpp"
#include "core/base64.hpp"
#include "platform/posix/dir_tree.hpp"
#include "platform/posix/files.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"
#include "shell/services/updater/minisign.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/semver.hpp"
#include "shell/services/updater/update_manifest.hpp"

namespace kestro {
namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr std::string_view kDownloadEvent = "update-download";
// Pieces are reported together once this much has come (and at the end): one event per
// network piece would keep the page busy with thousands of events for one package.
constexpr std::size_t kProgressStep = 256u * 1024u;

bool is_success_status(long status) { return status >= 200 && status <= 299; }

std::string header_value(const HttpHeaders& headers, std::string_view wanted) {
  for (const auto& [name, value] : headers) {
    if (name.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(wanted[i]));
    }
    if (same) return value;
  }
  return {};
}

std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  const std::string text = header_value(headers, "content-length");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// One download in flight: what has come and what went wrong so far.
struct Download {
  std::uint64_t transfer = 0;
  std::string folder;  // the download folder's path
  long status = 0;
  std::optional<std::uint64_t> expected;
  std::string bytes;
  std::size_t unreported = 0;  // bytes received since the last "Progress"
  std::optional<std::string> failure;
  bool install = false;
  CommandReply reply;
};

struct FoundUpdate {
  std::string window;
  UpdateOffer offer;
  std::optional<std::string> verified;  // the package, once downloaded and its signature checked
  std::unique_ptr<Download> download;   // while one runs
};

class UpdaterService : public ShellService, public ResourceHolder {
 public:
  UpdaterService(UpdaterOptions options, std::unique_ptr<HttpTransport> transport)
      : options_(std::move(options)), transport_(std::move(transport)) {}

  ~UpdaterService() override { transport_.reset(); }

  std::string_view name() const override { return "updater"; }

  Result<void> initialise(AppHandle& app) override {
    app_ = &app;
    const AppConfig& config = app.context().config;
    product_name_ = config.identity.product_name;
    current_version_ = config.identity.version;
    const Json& settings = config.updater;
    if (settings.contains("endpoints") && settings["endpoints"].is_array() &&
        !settings["endpoints"].empty() && settings["endpoints"][0].is_string()) {
      endpoint_ = settings["endpoints"][0].get<std::string>();
    }
    if (settings.contains("pubkey") && settings["pubkey"].is_string()) {
      pubkey_ = settings["pubkey"].get<std::string>();
    }
    if (!options_.endpoint_override.empty()) endpoint_ = options_.endpoint_override;
    if (!options_.pubkey_override.empty()) pubkey_ = options_.pubkey_override;
    return success();
  }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  // A page that loads again has lost its handles: what it found or started goes with them.
  void page_replaced(std::string_view window_label) override {
    std::vector<std::uint64_t> owned;
    {
      std::lock_guard guard(lock_);
      for (const auto& [rid, update] : updates_) {
        if (update.window == window_label) owned.push_back(rid);
      }
    }
    for (std::uint64_t rid : owned) release_resource(rid, window_label);
  }

  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    std::unique_ptr<Download> running;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || found->second.window != window_label) return false;
      running = std::move(found->second.download);
      updates_.erase(found);
    }
    if (running) {
      transport_->cancel(running->transfer);
      remove_folder(running->folder);
      running->reply.fail("the update download was stopped");
    }
    return true;
  }

 private:
  // Release builds fetch over HTTPS only; test builds may be pointed at a local server.
  Result<void> check_url(const std::string& url, std::string_view what) const {
    const bool https = url.starts_with("https://");
    const bool http = url.starts_with("http://");
    if (https || (http && options_.allow_plain_http)) return success();
    return make_error("the update " + std::string(what) + " must be an HTTPS URL: " + url);
  }

  HttpRequest request_for(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.https_only = !options_.allow_plain_http;
    request.stall_seconds = options_.stall_seconds;
    return request;
  }

  // The package is checked against its signature byte for byte, so it is taken exactly as the
  // host keeps it: a host that labels a .tar.gz "Content-Encoding: gzip" would otherwise have it
  // unpacked on the way, which no signature matches (and its progress ran past 100 %).
  HttpRequest package_request_for(const std::string& url) const {
    HttpRequest request = request_for(url);
    request.headers.emplace_back("Accept-Encoding", "identity");
    return request;
  }

 public:  // the operations: the tables below name them
  void check(PageCall& call) {
    if (endpoint_.empty()) return call.reply.fail("no update endpoint is configured");
    if (auto allowed = check_url(endpoint_, "endpoint"); !allowed) {
      return call.reply.fail(allowed.error());
    }
    struct Check {
      long status = 0;
      std::string body;
      bool too_large = false;
      CommandReply reply;
      std::string window;
    };
    auto state = std::make_shared<Check>();
    state->reply = std::move(call.reply);
    state->window = call.window_label;
    transport_->start(
        next_resource_id(), request_for(endpoint_),
        HttpCallbacks{[state](HttpResponseHead head) { state->status = head.status; },
                      [state](std::string_view piece) {
                        if (state->body.size() + piece.size() > kMaxManifestBytes) {
                          state->too_large = true;
                        } else {
                          state->body.append(piece);
                        }
                        return true;
                      },
                      [this, state](Result<void> outcome) {
                        finish_check(*state, outcome);
                      }});
  }

 private:
  template <class Check>
  void finish_check(Check& state, const Result<void>& outcome) {
    if (!outcome) return state.reply.fail("the update check failed: " + outcome.error());
    if (!is_success_status(state.status)) {
      return state.reply.fail("the update server answered " + std::to_string(state.status));
    }
    if (state.too_large) return state.reply.fail("the update manifest is too large");
    auto offer = read_update_manifest(state.body, options_.platform);
    if (!offer) return state.reply.fail(offer.error());
    auto current = parse_semver(current_version_);
    auto offered = parse_semver(offer.value().version);
    if (!current || !offered) return state.reply.fail("cannot compare the update's version");
    if (compare_semver(*offered, *current) <= 0) return state.reply.ok(nullptr);

    const std::uint64_t rid = next_resource_id();
    Json answer{{"rid", rid},
                {"currentVersion", current_version_},
                {"version", offer.value().version},
                {"date", offer.value().pub_date.empty() ? Json(nullptr) : Json(offer.value().pub_date)},
                {"body", offer.value().notes},
                {"rawJson", parse_json(state.body).value()}};
    {
      std::lock_guard guard(lock_);
      FoundUpdate& found = updates_[rid];
      found.window = state.window;
      found.offer = std::move(offer).value();
    }
    state.reply.ok(std::move(answer));
  }

 public:
  void download_only(PageCall& call, std::uint64_t rid) { download(call, rid, false); }
  void download_and_install(PageCall& call, std::uint64_t rid) { download(call, rid, true); }

 private:
  void download(PageCall& call, std::uint64_t rid, bool install) {
    UpdateOffer offer;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || found->second.window != call.window_label) {
        return call.reply.fail("resource id " + std::to_string(rid) + " is invalid");
      }
      if (found->second.download) return call.reply.fail("the update is already downloading");
      offer = found->second.offer;
    }
    if (auto allowed = check_url(offer.url, "package"); !allowed) {
      return call.reply.fail(allowed.error());
    }
    // A key or signature that cannot even be read fails before anything is fetched.
    if (auto key = public_key(); !key) return call.reply.fail(key.error());
    if (auto signature = parse_minisign_signature(offer.signature); !signature) {
      return call.reply.fail(signature.error());
    }
    auto folder = make_private_dir(options_.download_parent,
                                   product_name_ + "-" + offer.version + "-updater-");
    if (!folder) return call.reply.fail("cannot make the download folder: " + folder.error());

    const std::uint64_t transfer = next_resource_id();
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end()) {
        remove_folder(folder.value());
        return call.reply.fail("resource id " + std::to_string(rid) + " is invalid");
      }
      auto running = std::make_unique<Download>();
      running->transfer = transfer;
      running->folder = folder.value();
      running->install = install;
      running->reply = std::move(call.reply);
      found->second.download = std::move(running);
    }
    const std::string window = call.window_label;
    transport_->start(
        transfer, package_request_for(offer.url),
        HttpCallbacks{[this, rid, window](HttpResponseHead head) { on_head(rid, window, head); },
                      [this, rid, window](std::string_view piece) {
                        on_piece(rid, window, piece);
                        return true;
                      },
                      [this, rid, window](Result<void> outcome) { on_end(rid, window, outcome); }});
  }

  void emit(const std::string& window, std::uint64_t rid, std::string_view event, Json data) {
    (void)app_->emit_event_to(window, kDownloadEvent,
                              Json{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
  }

  void on_head(std::uint64_t rid, const std::string& window, const HttpResponseHead& head) {
    std::optional<std::uint64_t> length;
    {
      std::lock_guard guard(lock_);
      Download* running = download_of(rid);
      if (running == nullptr) return;
      running->status = head.status;
      if (!is_success_status(head.status)) {
        running->failure = "the update server answered " + std::to_string(head.status) +
                           " for the package";
        return;
      }
      length = content_length(head.headers);
      running->expected = length;
    }
    emit(window, rid, "Started",
         length ? Json{{"contentLength", *length}} : Json{{"contentLength", nullptr}});
  }

  void on_piece(std::uint64_t rid, const std::string& window, std::string_view piece) {
    std::size_t report = 0;
    {
      std::lock_guard guard(lock_);
      Download* running = download_of(rid);
      if (running == nullptr || running->failure) return;
      if (running->bytes.size() + piece.size() > kMaxPackageBytes) {
        running->failure = "the update package is larger than it may be";
        running->bytes.clear();
        return;
      }
      running->bytes.append(piece);
      running->unreported += piece.size();
      if (running->unreported < kProgressStep) return;
      report = std::exchange(running->unreported, 0);
    }
    emit(window, rid, "Progress", Json{{"chunkLength", report}});
  }

  void on_end(std::uint64_t rid, const std::string& window, const Result<void>& outcome) {
    std::unique_ptr<Download> done;
    UpdateOffer offer;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || !found->second.download) return;
      done = std::move(found->second.download);
      offer = found->second.offer;
    }
    if (!outcome && !done->failure) done->failure = "the update download failed: " + outcome.error();
    if (!done->failure && done->expected && *done->expected != done->bytes.size()) {
      done->failure = "the update download was cut short (" + std::to_string(done->bytes.size()) +
                      " of " + std::to_string(*done->expected) + " bytes)";
    }
    if (!done->failure) {
      if (done->unreported > 0) emit(window, rid, "Progress", Json{{"chunkLength", done->unreported}});
      emit(window, rid, "Finished", nullptr);
    }
    // Checking and installing take a moment: off the network thread.
    auto shared = std::shared_ptr<Download>(std::move(done));
    app_->spawn_async_task([this, rid, shared, offer = std::move(offer)] {
      finish_download(rid, *shared, offer);
    });
  }

  void finish_download(std::uint64_t rid, Download& done, const UpdateOffer& offer) {
    Result<void> outcome = done.failure ? Result<void>(make_error(*done.failure)) : success();
    if (outcome) {
      outcome = write_file_atomically(done.folder + "/" + package_file_name(offer), done.bytes,
                                      0600);
    }
    if (outcome) outcome = verify(offer, done.bytes);
    if (outcome && done.install) outcome = install(done.bytes);
    remove_folder(done.folder);
    if (!outcome) return done.reply.fail(outcome.error());
    if (!done.install) {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found != updates_.end()) found->second.verified = std::move(done.bytes);
    }
    done.reply.ok(nullptr);
  }

 public:
  void install_downloaded(PageCall& call, std::uint64_t rid) {
    std::string package;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || found->second.window != call.window_label) {
        return call.reply.fail("resource id " + std::to_string(rid) + " is invalid");
      }
      if (!found->second.verified) return call.reply.fail("the update has not been downloaded");
      package = *found->second.verified;
    }
    auto installed = install(package);
    if (!installed) return call.reply.fail(installed.error());
    call.reply.ok(nullptr);
  }

 private:
  Result<MinisignPublicKey> public_key() const {
    auto text = base64_decode(pubkey_);
    if (!text) return make_error("the built-in update public key is not Base64");
    return parse_minisign_public_key(*text);
  }

  Result<void> verify(const UpdateOffer& offer, const std::string& package) const {
    auto key = public_key();
    if (!key) return make_error(key.error());
    auto signature = parse_minisign_signature(offer.signature);
    if (!signature) return make_error(signature.error());
    return minisign_verify(key.value(), signature.value(), package);
  }

  // The new program goes beside the installed one and is renamed over it: the installed program
  // stays whole until the new one is complete, and is replaced in one step.
  Result<void> install(const std::string& package) const {
    if (options_.install_path.empty()) return make_error("the installed program's path is not known");
    auto program = extract_packaged_program(package);
    if (!program) return make_error(program.error());
    auto written = write_file_atomically(options_.install_path, program.value(), 0755);
    if (!written) return make_error("cannot replace " + options_.install_path + ": " + written.error());
    return success();
  }

  std::string package_file_name(const UpdateOffer& offer) const {
    return product_name_ + "_" + offer.version + "_" + options_.platform + ".tar.gz";
  }

  void remove_folder(const std::string& folder) const {
    if (folder.empty()) return;
    (void)remove_dir_tree(parent_dir(folder), folder.substr(folder.rfind('/') + 1));
  }

  Download* download_of(std::uint64_t rid) {
    auto found = updates_.find(rid);
    return found == updates_.end() ? nullptr : found->second.download.get();
  }

  UpdaterOptions options_;
  std::unique_ptr<HttpTransport> transport_;
  AppHandle* app_ = nullptr;
  std::string product_name_ = "Kestro";
  std::string current_version_;
  std::string endpoint_;
  std::string pubkey_;
  std::mutex lock_;
  std::map<std::uint64_t, FoundUpdate> updates_;
};

// updater.check answers the update found, as a handle; the others act on it, named by its "rid".
using CheckOperation = ServiceOperation<void (UpdaterService::*)(PageCall& call)>;
constexpr CheckOperation kCheckOperations[] = {
    {"updater.check", &UpdaterService::check},
};
using UpdateOperation = ServiceOperation<void (UpdaterService::*)(PageCall& call, std::uint64_t rid)>;
constexpr UpdateOperation kUpdateOperations[] = {
    {"updater.download", &UpdaterService::download_only},
    {"updater.download_and_install", &UpdaterService::download_and_install},
    {"updater.install", &UpdaterService::install_downloaded},
};

void UpdaterService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* check = find_operation(kCheckOperations, call.name)) return (this->**check)(call);
  auto rid = ArgReader(call.name, call.args).u64("rid");
  if (!rid) return call.reply.fail(rid.error());
  if (auto* run = find_operation(kUpdateOperations, call.name)) return (this->**run)(call, rid.value());
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> UpdaterService::operations() const {
  return operation_names(kCheckOperations, kUpdateOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_updater_service(UpdaterOptions options,
                                                   std::unique_ptr<HttpTransport> transport) {
  return std::make_unique<UpdaterService>(std::move(options), std::move(transport));
}

std::unique_ptr<ShellService> make_updater_service(UpdaterOptions options) {
  return make_updater_service(std::move(options), make_curl_transport());
}

}  // namespace kestro
