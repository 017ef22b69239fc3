#pragma once
// A test suite served by one private Xvfb server, started before the suite's first test and ended
// after its last. A suite that needs other Xvfb arguments starts it in its own SetUpTestSuite.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xvfb_server.hpp"

namespace kestro::testing {

class XvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_server(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static void start_server(const std::vector<std::string>& extra = {}) {
    server_ = new XvfbServer(extra);
  }

  inline static XvfbServer* server_ = nullptr;
};

}  // namespace kestro::testing
