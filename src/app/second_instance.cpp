#include "app/second_instance.hpp"

#include "commands/main_window.hpp"

namespace kestro {

void handle_second_instance(AppHandle& app, const std::vector<std::string>& /*args*/,
                            const std::string& /*working_dir*/) {
  if (ShellWindow* main = app.find_window("main")) show_main_window(*main);
  (void)app.broadcast_event("second-instance", Json(nullptr));
}

}  // namespace kestro
