#include "app/config_thread.hpp"

#include <pthread.h>

#include <exception>
#include <optional>
#include <variant>

namespace kestro {
namespace {

struct ThreadJob {
  const std::function<AppContext(const EmbeddedAssetTable&)>* build;
  const EmbeddedAssetTable* assets;
  std::optional<AppContext> context;
  std::string failure;
};

void* config_thread_body(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  pthread_setname_np(pthread_self(), "kestro-config");
  try {
    job->context = (*job->build)(*job->assets);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::variant<AppContext, ConfigThreadError> build_config_on_thread(
    const std::function<AppContext(const EmbeddedAssetTable&)>& build,
    const EmbeddedAssetTable& assets, std::size_t stack_bytes) {
  ThreadJob job{&build, &assets, std::nullopt, {}};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The stack is reserved address space; pages are committed only as they are touched.
  int sized = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  int created = sized == 0 ? pthread_create(&thread, &attr, config_thread_body, &job) : sized;
  pthread_attr_destroy(&attr);
  if (created != 0) {
    return ConfigThreadError{ConfigThreadFailure::CannotCreate,
                             "unable to create thread with 8MiB stack"};
  }
  if (pthread_join(thread, nullptr) != 0) {
    return ConfigThreadError{ConfigThreadFailure::CannotJoin,
                             "failed to wait for the configuration thread"};
  }
  if (!job.context) {
    return ConfigThreadError{ConfigThreadFailure::BuilderFailed,
                             "the generated configuration failed during creation: " + job.failure};
  }
  return std::move(*job.context);
}

}  // namespace kestro
