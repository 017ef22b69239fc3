#include "shell/services/autostart_entry.hpp"

#include <string_view>

namespace kestro {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool has_control_character(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

Result<std::string> desktop_exec_argument(const std::string& argument) {
  if (has_control_character(argument)) {
    return make_error("an autostart argument cannot hold control characters");
  }
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

Result<std::string> desktop_exec_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    auto quoted = desktop_exec_argument(argument);
    if (!quoted) return quoted;
    if (!line.empty()) line += ' ';
    line += quoted.value();
  }
  // The value is a desktop entry string as well, where a backslash starts an escape.
  std::string escaped;
  for (char c : line) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

Result<std::string> autostart_entry_text(const std::string& product_name,
                                         const std::string& program_path,
                                         const std::vector<std::string>& launch_args) {
  if (program_path.empty() || program_path.front() != '/') {
    return make_error("the program's own path is not known");
  }
  if (has_control_character(product_name)) return make_error("the program name is not printable");
  std::vector<std::string> argv{program_path};
  argv.insert(argv.end(), launch_args.begin(), launch_args.end());
  auto exec = desktop_exec_line(argv);
  if (!exec) return exec;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         product_name +
         "\n"
         "Exec=" +
         exec.value() +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace kestro
