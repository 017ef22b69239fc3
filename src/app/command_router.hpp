#pragma once

#include "shell/shell.hpp"

namespace kestro {

// The handler of every page call to one of the program's own commands. True when the name is
// one of them: the call is then answered exactly once, now or from a task. False leaves the
// reply untouched for the shell's command-not-found answer.
bool command_router(PageCall& call);

}  // namespace kestro
