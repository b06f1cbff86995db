// The body of the two include-order tests: the program's Status and Xlib's status ints used side by
// side. Included after app/result.h and global_hook/x11/xlib.h, in whichever order the test chose.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

namespace nibblet::testing {

inline void expect_status_and_xstatus_apart() {
  static_assert(std::is_same_v<x11::XStatus, int>);
  static_assert(std::is_class_v<Status>);
  const x11::XStatus x_status = 0;
  const Status status = Error{"no display"};
  EXPECT_EQ(x_status, 0);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no display");
}

}  // namespace nibblet::testing
