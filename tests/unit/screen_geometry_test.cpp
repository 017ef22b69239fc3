#include "core/screen_geometry.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using Edge = EdgeReservation::Edge;

const std::vector<MonitorArea> kTwoMonitors{
    {ScreenRect{0, 0, 1920, 1080}, ScreenRect{0, 0, 1920, 1040}, false},
    {ScreenRect{1920, 0, 3200, 1024}, ScreenRect{1920, 0, 3200, 1024}, true},
};

TEST(PickMonitor, ContainingThenNearestOrPrimary) {
  const struct {
    ScreenPoint point;
    MonitorFallback fallback;
    std::size_t expected;
  } cases[] = {
      {{10, 10}, MonitorFallback::Nearest, 0},
      {{10, 10}, MonitorFallback::Primary, 0},   // containing wins over primary
      {{1920, 0}, MonitorFallback::Nearest, 1},  // left edge belongs to the right monitor
      {{1919, 1079}, MonitorFallback::Nearest, 0},
      {{2500, 1050}, MonitorFallback::Nearest, 1},  // below the shorter monitor: nearest
      {{2500, 1050}, MonitorFallback::Primary, 1},
      {{-50, 500}, MonitorFallback::Nearest, 0},
      {{-50, 500}, MonitorFallback::Primary, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_monitor(kTwoMonitors, c.point, c.fallback), c.expected)
        << c.point.x << "," << c.point.y;
  }
  EXPECT_FALSE(pick_monitor({}, {0, 0}, MonitorFallback::Nearest).has_value());
}

TEST(WorkArea, PanelsShrinkOnlyTheMonitorsTheyOverlap) {
  // A 40 px panel along the bottom of the left monitor and a 30 px dock on the right edge of
  // the whole screen, which only the right monitor touches.
  const std::vector<EdgeReservation> reservations{
      {Edge::Bottom, 40, 0, 1919},
      {Edge::Right, 30, 0, 1023},
      {Edge::Top, 0, 0, 3199},  // nothing reserved
  };
  EXPECT_EQ(work_area_of(ScreenRect{0, 0, 1920, 1080}, reservations, 3200, 1080),
            (ScreenRect{0, 0, 1920, 1040}));
  EXPECT_EQ(work_area_of(ScreenRect{1920, 0, 3200, 1024}, reservations, 3200, 1080),
            (ScreenRect{1920, 0, 3170, 1024}));
  // A top panel across both and a left panel on the left one.
  const std::vector<EdgeReservation> top_and_left{{Edge::Top, 25, 0, 3199},
                                                  {Edge::Left, 60, 0, 1079}};
  EXPECT_EQ(work_area_of(ScreenRect{0, 0, 1920, 1080}, top_and_left, 3200, 1080),
            (ScreenRect{60, 25, 1920, 1080}));
  EXPECT_EQ(work_area_of(ScreenRect{1920, 0, 3200, 1024}, top_and_left, 3200, 1080),
            (ScreenRect{1920, 25, 3200, 1024}));
}

TEST(WorkArea, TheDesktopsWorkAreaCountsOnlyOnASingleMonitor) {
  const ScreenRect monitor{0, 0, 1920, 1080};
  const ScreenRect above_task_bar{0, 0, 1920, 1054};  // a window manager's own 26 px task bar
  struct Case {
    const char* name;
    ScreenRect work;
    std::size_t monitors;
    std::optional<ScreenRect> desktop;
    ScreenRect expected;
  };
  const Case cases[] = {
      {"one monitor", monitor, 1, above_task_bar, above_task_bar},
      {"a client's panel already taken",
       {0, 30, 1920, 1080},
       1,
       above_task_bar,
       {0, 30, 1920, 1054}},
      {"several monitors: one rectangle for all says nothing of one", monitor, 2, above_task_bar,
       monitor},
      {"no desktop work area", monitor, 1, std::nullopt, monitor},
      {"a desktop area that misses the monitor", monitor, 1, ScreenRect{2000, 0, 2500, 800},
       monitor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(within_desktop_work_area(c.work, c.monitors, c.desktop), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestro
