#include "shell/services/http/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace kestro {
namespace {

// The soname the program was built against: the same ABI as the headers.
constexpr const char* kCurlSoname = "libcurl.so.4";

CurlLibrary loaded;
bool load_succeeded = false;

// Never destroyed: the library may still be loading in the background when the program exits.
std::string& load_error() {
  static auto* text = new std::string;
  return *text;
}

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot == nullptr) load_error() = std::string(kCurlSoname) + " has no " + name;
  return slot != nullptr;
}

bool load() {
  // Never closed: handles of it live until the process ends.
  void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    load_error() = why != nullptr ? why : std::string("cannot load ") + kCurlSoname;
    return false;
  }
  CurlLibrary& c = loaded;
  const bool bound =
      bind(library, "curl_global_init", c.global_init) && bind(library, "curl_free", c.free) &&
      bind(library, "curl_easy_init", c.easy_init) &&
      bind(library, "curl_easy_cleanup", c.easy_cleanup) &&
      bind(library, "curl_easy_setopt", c.easy_setopt) &&
      bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
      bind(library, "curl_easy_pause", c.easy_pause) &&
      bind(library, "curl_easy_strerror", c.easy_strerror) &&
      bind(library, "curl_slist_append", c.slist_append) &&
      bind(library, "curl_slist_free_all", c.slist_free_all) &&
      bind(library, "curl_mime_init", c.mime_init) &&
      bind(library, "curl_mime_free", c.mime_free) &&
      bind(library, "curl_mime_addpart", c.mime_addpart) &&
      bind(library, "curl_mime_name", c.mime_name) &&
      bind(library, "curl_mime_data", c.mime_data) &&
      bind(library, "curl_mime_filename", c.mime_filename) &&
      bind(library, "curl_mime_type", c.mime_type) &&
      bind(library, "curl_multi_init", c.multi_init) &&
      bind(library, "curl_multi_cleanup", c.multi_cleanup) &&
      bind(library, "curl_multi_setopt", c.multi_setopt) &&
      bind(library, "curl_multi_add_handle", c.multi_add_handle) &&
      bind(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
      bind(library, "curl_multi_perform", c.multi_perform) &&
      bind(library, "curl_multi_poll", c.multi_poll) &&
      bind(library, "curl_multi_wakeup", c.multi_wakeup) &&
      bind(library, "curl_multi_info_read", c.multi_info_read) &&
      bind(library, "curl_url", c.url) && bind(library, "curl_url_cleanup", c.url_cleanup) &&
      bind(library, "curl_url_get", c.url_get) && bind(library, "curl_url_set", c.url_set);
  if (!bound) return false;
  // Once per process, before any handle exists; also sets up the TLS library.
  if (CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    load_error() = std::string("libcurl did not initialise: ") + c.easy_strerror(code);
    return false;
  }
  return true;
}

std::once_flag load_once;

}  // namespace

const CurlLibrary* load_curl_library() {
  std::call_once(load_once, [] { load_succeeded = load(); });
  return load_succeeded ? &loaded : nullptr;
}

std::string curl_library_error() {
  load_curl_library();
  return load_error();
}

const CurlLibrary& curl_library() {
  return loaded;
}

}  // namespace kestro
