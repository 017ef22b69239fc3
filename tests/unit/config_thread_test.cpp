#include "app/config_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace kestro {
namespace {

const EmbeddedAssetTable kNoAssets(nullptr, 0);

TEST(ConfigThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  pthread_t builder_thread{};
  auto result = build_config_on_thread(
      [&](const EmbeddedAssetTable& assets) {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        builder_thread = pthread_self();
        AppContext context;
        context.assets = &assets;
        context.config.identity.product_name = "Kestro";
        return context;
      },
      kNoAssets);
  ASSERT_TRUE(std::holds_alternative<AppContext>(result));
  EXPECT_EQ(std::get<AppContext>(result).config.identity.product_name, "Kestro");
  EXPECT_EQ(std::get<AppContext>(result).assets, &kNoAssets);
  EXPECT_GE(stack, kConfigThreadStackBytes);
  EXPECT_EQ(name, "kestro-config");
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
}

TEST(ConfigThread, ABuilderFailureIsReportedNotThrown) {
  auto result = build_config_on_thread(
      [](const EmbeddedAssetTable&) -> AppContext { throw std::runtime_error("no memory"); },
      kNoAssets);
  ASSERT_TRUE(std::holds_alternative<ConfigThreadError>(result));
  const auto& error = std::get<ConfigThreadError>(result);
  EXPECT_EQ(error.kind, ConfigThreadFailure::BuilderFailed);
  EXPECT_NE(error.text.find("generated configuration failed during creation"), std::string::npos);
}

TEST(ConfigThread, AStackThatCannotBeHadIsTheFixedError) {
  // An impossible stack size makes thread creation fail.
  auto result = build_config_on_thread([](const EmbeddedAssetTable&) { return AppContext{}; },
                                       kNoAssets, ~std::size_t{0} / 2);
  ASSERT_TRUE(std::holds_alternative<ConfigThreadError>(result));
  EXPECT_EQ(std::get<ConfigThreadError>(result).text, "unable to create thread with 8MiB stack");
}

}  // namespace
}  // namespace kestro
