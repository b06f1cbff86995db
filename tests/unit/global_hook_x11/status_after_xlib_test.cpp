// Xlib included first: this file compiles only while that order renames neither Status.
// clang-format off
#include "global_hook/x11/xlib.h"
#include "app/result.h"
// clang-format on
#include "unit/global_hook_x11/xlib_names_check.h"

TEST(XlibNames, XlibFirst) {
  nibblet::testing::expect_status_and_xstatus_apart();
}
