#include "shell/gtk/media_permission_gtk.hpp"

#include "shell/gtk/asset_scheme.hpp"
#include "shell/media_permission.hpp"

namespace kestro {
namespace {

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer /*data*/) {
  bool grant = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    grant = grant_media_request(MediaRequest{
        .own_page = uri != nullptr && is_own_page_url(uri),
        .audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE,
        .video = webkit_user_media_permission_is_for_video_device(media) != FALSE,
        .display = webkit_user_media_permission_is_for_display_device(media) != FALSE,
    });
  }
  if (grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

void decide_permissions(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace kestro
