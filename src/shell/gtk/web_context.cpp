#include "shell/gtk/web_context.hpp"

#include <string>

#include "core/log_line.hpp"
#include "platform/posix/private_folders.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/rendering_mode.hpp"

namespace kestro {
namespace {

std::string user_dir(const char* variable, const char* fallback_under_home) {
  if (const char* set = g_getenv(variable); set != nullptr && set[0] == '/') return set;
  return std::string(g_get_home_dir()) + "/" + fallback_under_home;
}

}  // namespace

WebKitWebContext* make_web_context(const EmbeddedAssetTable& assets,
                                   ScreenBackdropImages backdrops) {
  std::string data = user_dir("XDG_DATA_HOME", ".local/share") + "/kestro";
  std::string cache = user_dir("XDG_CACHE_HOME", ".cache") + "/kestro";
  // The web engine makes these folders under the umask; they hold the stored settings and the
  // cache, which no other account may change. A failure leaves them to the engine as before.
  for (const std::string& own : {data, cache}) {
    if (auto made = make_own_private_folder(own); !made) log_line("Backend", made.error());
  }
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // The document-viewer model has no memory cache at all: each page would fetch (and the
  // shell decompress) its preloaded modules twice, once for the preload and once for the
  // import, and the hidden pages would fetch the shared ones again. With a small memory cache
  // each file is served once per process, and the memory of the whole tree does not grow.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_asset_scheme(context, assets, std::move(backdrops));
  return context;
}

WebKitSettings* make_page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, has_gpu_render_node() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Voice input records the microphone in the main page (the permission handler decides who
  // may); WebRTC itself is not needed.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  return settings;
}

}  // namespace kestro
