#include "input/mouse_payload.h"

#include <gtest/gtest.h>

#include <limits>

#include "input/input_events.h"

namespace nibblet {
namespace {

TEST(MousePayload, OffsetsFromTheCentreAreLimitedAndEdgesCountAsInside) {
  // Window at (100, 50), 200 x 100 physical pixels: centre (200, 100), right edge 300, bottom 150.
  const framework::PhysicalPosition at{100, 50};
  const framework::PhysicalSize size{200, 100};
  struct Case {
    double x, y;
    double rx, ry;
    bool inside;
  };
  const Case cases[] = {
      {200, 100, 0, 0, true},        // centre
      {100, 50, -1, -1, true},       // top-left corner
      {300, 150, 1, 1, true},        // right and bottom edges are inside
      {301, 100, 1.01, 0, false},    // one pixel beyond the right edge
      {200, 151, 0, 1.02, false},    // one pixel below
      {99, 100, -1.01, 0, false},    // one pixel left
      {-5000, 100, -1.5, 0, false},  // far left: limited
      {200, 1e9, 0, 1.5, false},     // far below: limited
      {350, -25, 1.5, -1.5, false},  // at the limit across, beyond it upwards
  };
  for (const Case& c : cases) {
    const MousePayload p = make_mouse_payload(c.x, c.y, 0, 0, at, size);
    EXPECT_DOUBLE_EQ(p.rx, c.rx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(p.ry, c.ry) << c.x << "," << c.y;
    EXPECT_EQ(p.inside, c.inside) << c.x << "," << c.y;
  }
}

TEST(MousePayload, NegativeWindowPositionsOnLeftMonitors) {
  const MousePayload p = make_mouse_payload(-1820, -980, 3, -4, {-1920, -1080}, {200, 200});
  EXPECT_DOUBLE_EQ(p.rx, 0);
  EXPECT_DOUBLE_EQ(p.ry, 0);
  EXPECT_TRUE(p.inside);
  EXPECT_DOUBLE_EQ(p.dx, 3);
  EXPECT_DOUBLE_EQ(p.dy, -4);
}

TEST(MousePayload, AWindowWithoutSizeNeverYieldsNaN) {
  // A pointer on the corner of a zero-size window would divide 0 by 0.
  const MousePayload on = make_mouse_payload(10, 20, 0, 0, {10, 20}, {0, 0});
  EXPECT_EQ(on.rx, 0);
  EXPECT_EQ(on.ry, 0);
  EXPECT_TRUE(on.inside);
  const MousePayload off = make_mouse_payload(11, 0, 0, 0, {10, 20}, {0, 0});
  EXPECT_EQ(off.rx, 1.5);
  EXPECT_EQ(off.ry, -1.5);
  EXPECT_FALSE(off.inside);
}

TEST(MousePayload, JsonKeysAreInAscendingOrder) {
  MousePayload p;
  p.dx = 300;
  p.dy = -160.5;
  p.inside = true;
  p.rx = 0.25;
  p.ry = -1.5;
  EXPECT_EQ(mouse_payload_json(p).dump(),
            R"({"dx":300.0,"dy":-160.5,"inside":true,"rx":0.25,"ry":-1.5})");
  EXPECT_EQ(key_payload("Unknown(92)").dump(), R"js({"key":"Unknown(92)"})js");
  EXPECT_EQ(click_payload().dump(), R"({"button":"left"})");
  EXPECT_EQ(listener_error_payload("x").dump(), R"({"message":"x"})");
}

}  // namespace
}  // namespace nibblet
