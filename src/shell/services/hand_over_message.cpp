#include "shell/services/hand_over_message.hpp"

#include "core/json.hpp"

namespace kestro {

std::string encode_hand_over(const HandOver& hand_over) {
  Json message = {{"args", hand_over.args}, {"cwd", hand_over.working_dir}};
  return dump_json(message) + "\n";
}

Result<HandOver> decode_hand_over(std::string_view line) {
  auto parsed = parse_json(line, 4);
  if (!parsed) return std::move(parsed).take_error();
  const Json& message = parsed.value();
  if (!message.is_object()) return make_error("hand-over message is not an object");
  auto args = message.find("args");
  auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) {
    return make_error("hand-over message needs \"args\" and \"cwd\"");
  }
  HandOver hand_over;
  for (const Json& arg : *args) {
    if (!arg.is_string()) return make_error("hand-over arguments must be texts");
    hand_over.args.push_back(arg.get<std::string>());
  }
  hand_over.working_dir = cwd->get<std::string>();
  return hand_over;
}

}  // namespace kestro
