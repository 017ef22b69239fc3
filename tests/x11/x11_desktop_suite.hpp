#pragma once
// A suite whose every test drives a fresh X11 Desktop adapter on the suite's own Xvfb server.

#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/x11_desktop.hpp"
#include "xvfb_suite.hpp"

namespace kestro::testing {

class X11DesktopSuite : public XvfbSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << "Xvfb did not start";
    auto made = make_x11_desktop();
    ASSERT_TRUE(made.ok()) << made.error();
    desktop_ = std::move(made).value();
  }

  std::unique_ptr<Desktop> desktop_;
};

}  // namespace kestro::testing
