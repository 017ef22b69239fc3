#pragma once

namespace kestro {

// Without a GPU render node, WebKit's GPU paths only cost start-up time: tells WebKit (and the
// web processes it starts, which inherit the environment) to paint on the CPU from the start.
// Must run before WebKit starts; a value the user set is kept.
void prefer_cpu_rendering_without_gpu();

// Keeps the script engine of the pages (and of this process) to its interpreter and baseline
// compiler. Must run before WebKit starts; a value the user set is kept.
void keep_scripts_to_the_first_tiers();

bool has_gpu_render_node();

}  // namespace kestro
