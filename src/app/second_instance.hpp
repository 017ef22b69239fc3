#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace kestro {

// A later launch handed over to this instance: bring the main window forward and tell the pages.
// The arguments and working directory are not used.
void handle_second_instance(AppHandle& app, const std::vector<std::string>& args,
                            const std::string& working_dir);

}  // namespace kestro
