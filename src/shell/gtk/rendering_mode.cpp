#include "shell/gtk/rendering_mode.hpp"

#include "platform/posix/own_environment.hpp"

#include <filesystem>

namespace kestro {

bool has_gpu_render_node() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

void prefer_cpu_rendering_without_gpu() {
  if (has_gpu_render_node()) return;
  // Measured here: about 150 ms less from start to the main page, same memory.
  set_own_environment("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  set_own_environment("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
}

void keep_scripts_to_the_first_tiers() {
  // The pages run short handlers (the longest, the review's word diff, is bounded to a quarter of
  // a million steps). The optimising compilers of the script engine set to work on them during
  // start-up all the same, and their code and data take about 7 MB of the process tree, measured
  // here, for pages that never run long enough to gain from them.
  set_own_environment("JSC_useDFGJIT", "0");
}

}  // namespace kestro
