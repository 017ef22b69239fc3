#pragma once
// Which capture requests of a page the shell grants: the microphone, for our own pages, and
// nothing else (no camera, no screen, not to any other origin).

namespace kestro {

struct MediaRequest {
  bool own_page = false;  // the requesting page is served from the program's own origin
  bool audio = false;
  bool video = false;
  bool display = false;
};

inline bool grant_media_request(const MediaRequest& request) {
  return request.own_page && request.audio && !request.video && !request.display;
}

}  // namespace kestro
