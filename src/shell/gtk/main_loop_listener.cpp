#include "shell/gtk/main_loop_listener.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/unix_socket.hpp"

namespace kestro {
namespace {

constexpr guint kFirstPauseMs = 100;
constexpr guint kLongestPauseMs = 3200;

struct Listener {
  int fd = -1;
  guint pause_ms = kFirstPauseMs;
  ConnectionHandler handler;
};

gboolean on_ready(gint fd, GIOCondition condition, gpointer data);

void watch(Listener* listener) {
  g_unix_fd_add(listener->fd, G_IO_IN, on_ready, listener);
}

gboolean on_pause_over(gpointer data) {
  watch(static_cast<Listener*>(data));
  return G_SOURCE_REMOVE;
}

gboolean on_ready(gint fd, GIOCondition /*condition*/, gpointer data) {
  auto* listener = static_cast<Listener*>(data);
  for (;;) {
    int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        g_timeout_add(listener->pause_ms, on_pause_over, listener);
        listener->pause_ms = std::min(listener->pause_ms * 2, kLongestPauseMs);
        return G_SOURCE_REMOVE;  // watched again once the pause is over
      }
      return G_SOURCE_CONTINUE;  // nothing more waiting, or that peer is gone already
    }
    listener->pause_ms = kFirstPauseMs;
    GSocket* socket = g_socket_new_from_fd(accepted, nullptr);
    if (socket == nullptr) {
      close(accepted);
      continue;
    }
    GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    listener->handler(connection);
    g_object_unref(connection);
  }
}

}  // namespace

Result<void> listen_on_main_loop(const std::string& socket_path, ConnectionHandler handler) {
  auto listening = listen_on_unix_socket(socket_path);
  if (!listening) return std::move(listening).take_error();
  // The listener lives as long as the process.
  watch(new Listener{listening.value(), kFirstPauseMs, std::move(handler)});
  return success();
}

}  // namespace kestro
