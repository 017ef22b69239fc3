#pragma once

namespace kestro {

// Has the C allocator of this process, and of the web processes it starts (they inherit the
// environment), give freed memory back to the system instead of keeping it for later. A value
// the user set in the environment is kept. Start-up only, before other threads run.
void return_freed_memory_promptly();

}  // namespace kestro
