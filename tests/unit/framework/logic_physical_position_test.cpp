// Window positions in physical pixels at scale factors above 1, where GTK counts logical pixels.
#include <gtest/gtest.h>

#include "framework/physical_position.h"

namespace nibblet::framework {
namespace {

TEST(PhysicalPosition, GtkIsToldTheLogicalPixelAtOrBeforeIt) {
  struct Case {
    PhysicalPosition physical;
    int scale;
    int x;
    int y;
  };
  const Case cases[] = {
      {{2075, 1110}, 2, 1037, 555},
      {{2065, 1111}, 2, 1032, 555},
      {{2070, 1110}, 2, 1035, 555},
      {{-5, -1}, 2, -3, -1},
      {{7, 8}, 3, 2, 2},
      {{7, 8}, 1, 7, 8},
      {{7, 8}, 0, 7, 8},  // a scale that GTK never reports counts as 1
  };
  for (const Case& c : cases) {
    const LogicalPixels logical = logical_at_or_before(c.physical, c.scale);
    EXPECT_EQ(logical.x, c.x) << c.physical.x << " at " << c.scale;
    EXPECT_EQ(logical.y, c.y) << c.physical.y << " at " << c.scale;
  }
}

// The shake at scale 2: five physical pixels either way, read back as they were set, whatever
// way GDK rounded the logical position it reports.
TEST(PhysicalPosition, TheExactPositionStandsWhileGtkReportsItsLogicalPixel) {
  struct Case {
    LogicalPixels reported;
    int scale;
    std::optional<PhysicalPosition> exact;
    PhysicalPosition expected;
  };
  const Case cases[] = {
      {{1037, 555}, 2, PhysicalPosition{2075, 1110}, {2075, 1110}},
      {{1038, 555}, 2, PhysicalPosition{2075, 1110}, {2075, 1110}},  // rounded up
      {{1032, 555}, 2, PhysicalPosition{2065, 1110}, {2065, 1110}},
      {{-2, 0}, 2, PhysicalPosition{-5, 0}, {-5, 0}},  // truncated towards zero
      {{-3, 0}, 2, PhysicalPosition{-5, 0}, {-5, 0}},
      {{1040, 555}, 2, PhysicalPosition{2075, 1110}, {2080, 1110}},  // moved since: GTK's
      {{1037, 560}, 2, PhysicalPosition{2075, 1110}, {2074, 1120}},
      {{1037, 555}, 2, std::nullopt, {2074, 1110}},
      {{1037, 555}, 1, PhysicalPosition{1036, 555}, {1037, 555}},  // no finer pixels at scale 1
  };
  for (const Case& c : cases) {
    const PhysicalPosition got = physical_for(c.reported, c.scale, c.exact);
    EXPECT_EQ(got.x, c.expected.x) << c.reported.x << "," << c.reported.y;
    EXPECT_EQ(got.y, c.expected.y) << c.reported.x << "," << c.reported.y;
  }
}

}  // namespace
}  // namespace nibblet::framework
