#pragma once
// The XDG autostart entry that starts the program at log-in: a desktop entry whose Exec line
// names the program by its absolute path, quoted so that no character in the path or an argument
// can become a field code, a second argument or a shell word.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestro {

// One argument as the Exec key wants it: bare when it holds no reserved character, else in
// double quotes with ", `, $ and \ escaped; "%" doubled either way. Control characters cannot
// be written at all.
Result<std::string> desktop_exec_argument(const std::string& argument);

// The whole Exec value for the program and its arguments, escaped once more as a desktop entry
// string (a backslash is written "\\").
Result<std::string> desktop_exec_line(const std::vector<std::string>& argv);

// The entry's text: Type, Name, Exec, Terminal and the autostart flag.
Result<std::string> autostart_entry_text(const std::string& product_name,
                                         const std::string& program_path,
                                         const std::vector<std::string>& launch_args);

}  // namespace kestro
