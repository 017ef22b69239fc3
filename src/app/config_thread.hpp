#pragma once
// Builds the configuration on its own thread with a large stack while the main thread waits.

#include <functional>
#include <string>
#include <variant>

#include "core/result.hpp"
#include "shell/app_context.hpp"

namespace kestro {

inline constexpr std::size_t kConfigThreadStackBytes = 8u * 1024u * 1024u;

enum class ConfigThreadFailure { CannotCreate, CannotJoin, BuilderFailed };

struct ConfigThreadError {
  ConfigThreadFailure kind;
  std::string text;
};

// Runs build(assets) on a thread named "kestro-config" with an 8 MiB stack and waits for it.
std::variant<AppContext, ConfigThreadError> build_config_on_thread(
    const std::function<AppContext(const EmbeddedAssetTable&)>& build,
    const EmbeddedAssetTable& assets, std::size_t stack_bytes = kConfigThreadStackBytes);

}  // namespace kestro
