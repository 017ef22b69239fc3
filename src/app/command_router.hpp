#pragma once

#include <span>
#include <string_view>

#include "commands/page_command.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Every command the pages may call, each declared beside its body.
std::span<const PageCommand* const> page_commands();

// The command of exactly this name (case-sensitive), or nullptr.
const PageCommand* find_page_command(std::string_view name);

// The handler of every page call to one of the program's own commands. True when the name is
// one of them: the call is then answered exactly once, now or from a task. False leaves the
// reply untouched for the shell's command-not-found answer.
bool command_router(PageCall& call);

}  // namespace kestro
