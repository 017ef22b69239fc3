#pragma once

namespace kestro {

// The program's entry on the main thread. It does not return: the process ends with the code the
// event loop was ended with, with 0 after handing over to a running instance, or with 101 when
// start-up fails (the reason goes to standard error).
[[noreturn]] void start_app(int argc, char** argv);

}  // namespace kestro
