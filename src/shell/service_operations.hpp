#pragma once
// A shell service's operations as a table: each operation's whole name ("http.fetch") beside
// the handler that answers it. The service looks a call up in its table, and names the table's
// operations (ShellService::operations) so that the permission list can be held to them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestro {

template <class Handler>
struct ServiceOperation {
  std::string_view name;
  Handler handler;
};

// The handler the table holds for the operation, or nullptr.
template <class Handler, std::size_t N>
const Handler* find_operation(const ServiceOperation<Handler> (&table)[N],
                              std::string_view operation) {
  for (const ServiceOperation<Handler>& entry : table) {
    if (entry.name == operation) return &entry.handler;
  }
  return nullptr;
}

// The names of every operation of the tables, in order.
template <class... Tables>
std::vector<std::string_view> operation_names(const Tables&... tables) {
  std::vector<std::string_view> names;
  (
      [&] {
        for (const auto& entry : tables) names.push_back(entry.name);
      }(),
      ...);
  return names;
}

}  // namespace kestro
