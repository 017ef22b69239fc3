// The update service. updater.check fetches the configured manifest and, when it offers a newer
// version for this platform whose signature names that version and platform, answers a handle
// with the version and notes. updater.download fetches that package into
// "<Product>-<version>-updater-<random>" in the temporary directory, straight to disk as it
// arrives (telling the calling page "Started", "Progress" and "Finished" as "update-download"
// events), and checks its minisign signature with the built-in key; updater.install then unpacks
// the program beside the installed one, piece by piece, and renames it over it; and
// updater.download_and_install does both. Every transfer has a deadline and a size limit; the
// download folder is removed whatever the outcome, and nothing is installed unless the signature
// holds. updater.availability tells the pages whether this build checks at all and whether this
// user may replace the program.

#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/base64.hpp"
#include "core/json_args.hpp"
#include "platform/posix/dir_tree.hpp"
#include "platform/posix/file_stream.hpp"
#include "platform/posix/files.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"
#include "shell/services/updater/minisign.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/release_signature.hpp"
#include "shell/services/updater/semver.hpp"
#include "shell/services/updater/update_manifest.hpp"

namespace kestro {
namespace {

// A manifest is a few hundred bytes of JSON and the release notes.
constexpr std::uint64_t kMaxManifestBytes = 256u * 1024u;
constexpr std::string_view kDownloadEvent = "update-download";
// Pieces are reported together once this much has come (and at the end): one event per
// network piece would keep the page busy with thousands of events for one package.
constexpr std::size_t kProgressStep = 256u * 1024u;

bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

std::string header_value(const HttpHeaders& headers, std::string_view wanted) {
  for (const auto& [name, value] : headers) {
    if (equals_ignoring_ascii_case(name, wanted)) return value;
  }
  return {};
}

std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  const std::string text = header_value(headers, "content-length");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 18) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// One download in flight: what has come and what went wrong so far. The package goes to its
// file as it arrives; nothing of it is kept in memory.
struct Download {
  std::uint64_t transfer = 0;
  std::string folder;  // the download folder's path
  std::optional<FileWriter> file;
  long status = 0;
  std::optional<std::uint64_t> expected;
  std::size_t unreported = 0;  // bytes received since the last "Progress"
  std::optional<std::string> failure;
  bool install = false;
  CommandReply reply;
};

struct FoundUpdate {
  std::string window;
  UpdateOffer offer;
  std::string verified_folder;  // the download folder of a verified package, kept for install
  std::unique_ptr<Download> download;  // while one runs
};

class UpdaterService : public ShellService, public ResourceHolder {
 public:
  UpdaterService(UpdaterOptions options, std::unique_ptr<HttpTransport> transport)
      : options_(std::move(options)), transport_(std::move(transport)) {
    if (options_.max_package_bytes == 0) options_.max_package_bytes = kMaxPackageBytes;
  }

  ~UpdaterService() override {
    transport_.reset();
    for (auto& [rid, update] : updates_) {
      if (update.download) remove_folder(update.download->folder);
      remove_folder(update.verified_folder);
    }
  }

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
    std::string verified_folder;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || found->second.window != window_label) return false;
      running = std::move(found->second.download);
      verified_folder = std::move(found->second.verified_folder);
      updates_.erase(found);
    }
    remove_folder(verified_folder);
    if (running) {
      transport_->cancel(running->transfer);
      running->file.reset();
      remove_folder(running->folder);
      running->reply.fail("the update download was stopped");
    }
    return true;
  }

 private:
  // A build without an update address or key never checks: it is updated from where it was
  // installed (a package manager, most often).
  bool configured() const { return !endpoint_.empty() && !pubkey_.empty(); }

  Json availability() const {
    return Json{{"configured", configured()},
                {"installable", configured() && can_replace_file(options_.install_path).ok()}};
  }

  // Release builds fetch over HTTPS only; test builds may be pointed at a local server.
  Result<void> check_url(const std::string& url, std::string_view what) const {
    const bool https = url.starts_with("https://");
    const bool http = url.starts_with("http://");
    if (https || (http && options_.allow_plain_http)) return success();
    return make_error("the update " + std::string(what) + " must be an HTTPS URL: " + url);
  }

  HttpRequest request_for(const std::string& url, long deadline_seconds,
                          std::uint64_t max_bytes) const {
    HttpRequest request;
    request.url = url;
    request.https_only = !options_.allow_plain_http;
    request.stall_seconds = options_.stall_seconds;
    request.deadline_seconds = deadline_seconds;
    request.max_body_bytes = max_bytes;
    return request;
  }

  // The package is checked against its signature byte for byte, so it is taken exactly as the
  // host keeps it: a host that labels a .tar.gz "Content-Encoding: gzip" would otherwise have it
  // unpacked on the way, which no signature matches (and its progress ran past 100 %).
  HttpRequest package_request_for(const std::string& url) const {
    HttpRequest request =
        request_for(url, options_.download_deadline_seconds, options_.max_package_bytes);
    request.headers.emplace_back("Accept-Encoding", "identity");
    return request;
  }

 public:  // the operations: the tables below name them
  void answer_availability(PageCall& call) { call.reply.ok(availability()); }

  void check(PageCall& call) {
    if (!configured()) {
      return call.reply.fail(
          "this build of Kestro has no update address: it is updated from "
          "where it was installed");
    }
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
        next_resource_id(),
        request_for(endpoint_, options_.check_deadline_seconds, kMaxManifestBytes),
        HttpCallbacks{[state](HttpResponseHead head) { state->status = head.status; },
                      [state](std::string_view piece) {
                        if (state->too_large ||
                            state->body.size() + piece.size() > kMaxManifestBytes) {
                          state->too_large = true;
                          std::string().swap(state->body);
                        } else {
                          state->body.append(piece);
                        }
                        return true;
                      },
                      [this, state](Result<void> outcome) { finish_check(*state, outcome); }});
  }

 private:
  template <class Check>
  void finish_check(Check& state, const Result<void>& outcome) {
    if (!outcome)
      return state.reply.fail("the update manifest could not be fetched: " + outcome.error());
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
    // What would not install is not offered: an older release or another platform's signed
    // package announced as this version.
    if (auto signature = verify_signature_of(offer.value()); !signature) {
      return state.reply.fail(signature.error());
    }

    const std::uint64_t rid = next_resource_id();
    Json answer{
        {"rid", rid},
        {"currentVersion", current_version_},
        {"version", offer.value().version},
        {"date", offer.value().pub_date.empty() ? Json(nullptr) : Json(offer.value().pub_date)},
        {"body", offer.value().notes},
        {"rawJson", parse_json(state.body).value()},
        {"installable", can_replace_file(options_.install_path).ok()}};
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
    // A key or signature that cannot be used, and a program this user may not replace, fail
    // before anything is fetched.
    if (auto signature = verify_signature_of(offer); !signature) {
      return call.reply.fail(signature.error());
    }
    if (install) {
      if (auto replaceable = replaceable_program(); !replaceable) {
        return call.reply.fail(replaceable.error());
      }
    }
    auto folder = make_private_dir(options_.download_parent,
                                   product_name_ + "-" + offer.version + "-updater-");
    if (!folder) return call.reply.fail("cannot make the download folder: " + folder.error());
    auto file = FileWriter::create(folder.value() + "/" + package_file_name(offer));
    if (!file) {
      remove_folder(folder.value());
      return call.reply.fail("cannot store the update: " + file.error());
    }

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
      running->file.emplace(std::move(file).value());
      running->install = install;
      running->reply = std::move(call.reply);
      found->second.download = std::move(running);
      // A package downloaded earlier is replaced by this one.
      remove_folder(std::exchange(found->second.verified_folder, {}));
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

  std::string too_large_text() const {
    const std::uint64_t limit = options_.max_package_bytes;
    return "the update package is larger than " + (limit % (1u << 20) == 0
                                                       ? std::to_string(limit >> 20) + " MiB"
                                                       : std::to_string(limit) + " bytes");
  }

  void on_head(std::uint64_t rid, const std::string& window, const HttpResponseHead& head) {
    std::optional<std::uint64_t> length;
    {
      std::lock_guard guard(lock_);
      Download* running = download_of(rid);
      if (running == nullptr) return;
      running->status = head.status;
      if (!is_success_status(head.status)) {
        running->failure =
            "the update server answered " + std::to_string(head.status) + " for the package";
        return;
      }
      length = content_length(head.headers);
      if (length && *length > options_.max_package_bytes) {
        running->failure = too_large_text();
        return;
      }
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
      if (running == nullptr || running->failure || !running->file) return;
      const std::uint64_t limit = running->expected.value_or(options_.max_package_bytes);
      if (running->file->written() + piece.size() > limit) {
        running->failure =
            running->expected ? "the update server sent more than it announced" : too_large_text();
        running->file.reset();
        return;
      }
      if (auto written = running->file->write(piece); !written) {
        running->failure = "cannot store the update: " + written.error();
        running->file.reset();
        return;
      }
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
    if (!outcome && !done->failure) {
      done->failure = "the update package could not be fetched: " + outcome.error();
    }
    const std::uint64_t received = done->file ? done->file->written() : 0;
    if (!done->failure && done->expected && *done->expected != received) {
      done->failure = "the update download was cut short (" + std::to_string(received) + " of " +
                      std::to_string(*done->expected) + " bytes)";
    }
    if (!done->failure) {
      if (done->unreported > 0)
        emit(window, rid, "Progress", Json{{"chunkLength", done->unreported}});
      emit(window, rid, "Finished", nullptr);
    }
    // Checking and installing take a moment: off the network thread.
    auto shared = std::shared_ptr<Download>(std::move(done));
    app_->spawn_async_task(
        [this, rid, shared, offer = std::move(offer)] { finish_download(rid, *shared, offer); });
  }

  void finish_download(std::uint64_t rid, Download& done, const UpdateOffer& offer) {
    Result<void> outcome = done.failure ? Result<void>(make_error(*done.failure)) : success();
    std::string package;
    if (outcome) {
      package = done.file->path();
      done.file.reset();  // closed: everything written is in the file
      outcome = verify_package(offer, package);
    }
    if (outcome && done.install) outcome = install_from(package);
    if (!outcome || done.install) {
      remove_folder(done.folder);
      if (!outcome) return done.reply.fail(outcome.error());
      return done.reply.ok(nullptr);
    }
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end()) {
        remove_folder(done.folder);  // released meanwhile
        return done.reply.fail("the update download was stopped");
      }
      found->second.verified_folder = done.folder;
    }
    done.reply.ok(nullptr);
  }

 public:
  void install_downloaded(PageCall& call, std::uint64_t rid) {
    std::string folder;
    UpdateOffer offer;
    {
      std::lock_guard guard(lock_);
      auto found = updates_.find(rid);
      if (found == updates_.end() || found->second.window != call.window_label) {
        return call.reply.fail("resource id " + std::to_string(rid) + " is invalid");
      }
      if (found->second.verified_folder.empty()) {
        return call.reply.fail("the update has not been downloaded");
      }
      folder = std::exchange(found->second.verified_folder, {});
      offer = found->second.offer;
    }
    auto installed = install_from(folder + "/" + package_file_name(offer));
    remove_folder(folder);
    if (!installed) return call.reply.fail(installed.error());
    call.reply.ok(nullptr);
  }

 private:
  Result<MinisignPublicKey> public_key() const {
    auto text = base64_decode(pubkey_);
    if (!text) return make_error("the built-in update public key is not Base64");
    return parse_minisign_public_key(*text);
  }

  ReleaseName release_of(const UpdateOffer& offer) const {
    return ReleaseName{product_name_, offer.version, options_.platform};
  }

  Result<void> verify_signature_of(const UpdateOffer& offer) const {
    auto key = public_key();
    if (!key) return make_error(key.error());
    auto signature = parse_minisign_signature(offer.signature);
    if (!signature) return make_error(signature.error());
    return verify_release_signature(key.value(), signature.value(), release_of(offer));
  }

  // The package is read through a read-only map of its file, not copied into memory.
  Result<void> verify_package(const UpdateOffer& offer, const std::string& path) const {
    auto key = public_key();
    if (!key) return make_error(key.error());
    auto signature = parse_minisign_signature(offer.signature);
    if (!signature) return make_error(signature.error());
    auto mapped = MappedFile::open(path);
    if (!mapped) return make_error("cannot read the downloaded update: " + mapped.error());
    return verify_release_package(key.value(), signature.value(), release_of(offer),
                                  mapped.value().bytes());
  }

  Result<void> replaceable_program() const {
    if (auto replaceable = can_replace_file(options_.install_path); !replaceable) {
      return make_error("Kestro cannot replace its program file (" + replaceable.error() +
                        "); the package manager that installed it updates it");
    }
    return success();
  }

  // The new program goes beside the installed one and is renamed over it: the installed program
  // stays whole until the new one is complete, and is replaced in one step. It is unpacked from
  // the package file piece by piece, never whole in memory.
  Result<void> install_from(const std::string& package_path) const {
    if (auto replaceable = replaceable_program(); !replaceable) return replaceable;
    auto package = FileReader::open(package_path);
    if (!package) return make_error("cannot read the downloaded update: " + package.error());
    auto program = FileReplacement::beside(options_.install_path);
    if (!program)
      return make_error("cannot replace " + options_.install_path + ": " + program.error());
    auto unpacked = unpack_packaged_program(
        [&package](char* buffer, std::size_t size) { return package.value().read(buffer, size); },
        [&program](std::string_view piece) { return program.value().write(piece); });
    if (!unpacked) return unpacked;
    if (auto committed = program.value().commit(0755); !committed) {
      return make_error("cannot replace " + options_.install_path + ": " + committed.error());
    }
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

// updater.check answers the update found, as a handle; the "rid" operations act on it.
using CheckOperation = ServiceOperation<void (UpdaterService::*)(PageCall& call)>;
constexpr CheckOperation kCheckOperations[] = {
    {"updater.check", &UpdaterService::check},
    {"updater.availability", &UpdaterService::answer_availability},
};
using UpdateOperation =
    ServiceOperation<void (UpdaterService::*)(PageCall& call, std::uint64_t rid)>;
constexpr UpdateOperation kUpdateOperations[] = {
    {"updater.download", &UpdaterService::download_only},
    {"updater.download_and_install", &UpdaterService::download_and_install},
    {"updater.install", &UpdaterService::install_downloaded},
};

void UpdaterService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* check = find_operation(kCheckOperations, call.name)) return (this->**check)(call);
  auto rid = ArgReader(call.name, call.args).u64("rid");
  if (!rid) return call.reply.fail(rid.error());
  if (auto* run = find_operation(kUpdateOperations, call.name))
    return (this->**run)(call, rid.value());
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
