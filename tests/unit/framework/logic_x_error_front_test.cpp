#include <gtest/gtest.h>

#include "framework/x_error_front.h"

namespace nibblet::framework {
namespace {

// Stand-ins for the handlers: only their addresses matter.
int front(Display*, XErrorEvent*) {
  return 0;
}
int gdk(Display*, XErrorEvent*) {
  return 0;
}
int cairo_probe(Display*, XErrorEvent*) {
  return 0;
}

// GDK's error traps as GDK 3 does them: the first push puts GDK's handler in and keeps what it
// got back; nested pushes put it in again; the last pop puts back what the first push got.
TEST(XErrorFront, GdkTrapsLeaveTheFrontHandlerInPlace) {
  XErrorHandlerChain chain(front, gdk);
  EXPECT_EQ(chain.handoff(90).handler, &gdk);
  EXPECT_FALSE(chain.handoff(90).spanned);

  const XErrorHandler kept = chain.set(gdk, 100);  // first push, next request 100
  EXPECT_EQ(kept, &front);
  EXPECT_EQ(chain.set(gdk, 104), &gdk);  // nested push: GDK checks it got its own back
  struct Case {
    unsigned long serial;
    bool spanned;
  };
  // An error from before the first push is the front handler's to judge; from then on the trap's.
  for (const Case c : {Case{99, false}, Case{40, false}, Case{100, true}, Case{105, true}}) {
    const XErrorHandoff handoff = chain.handoff(c.serial);
    EXPECT_EQ(handoff.handler, &gdk) << c.serial;
    EXPECT_EQ(handoff.spanned, c.spanned) << c.serial;
  }

  EXPECT_EQ(chain.set(kept, 110), &gdk);  // last pop
  EXPECT_EQ(chain.handoff(105).handler, &gdk);
  EXPECT_FALSE(chain.handoff(105).spanned);

  // The next trap opens a span of its own.
  EXPECT_EQ(chain.set(gdk, 200), &front);
  EXPECT_FALSE(chain.handoff(150).spanned);
  EXPECT_TRUE(chain.handoff(200).spanned);
}

TEST(XErrorFront, AProbeInsideATrapHandsBackToTheTrap) {
  XErrorHandlerChain chain(front, gdk);
  const XErrorHandler kept = chain.set(gdk, 10);
  const XErrorHandler gdk_again = chain.set(cairo_probe, 12);  // cairo's probe inside the trap
  EXPECT_EQ(gdk_again, &gdk);
  EXPECT_EQ(chain.handoff(12).handler, &cairo_probe);
  EXPECT_TRUE(chain.handoff(11).spanned);  // the trap's span began at 10
  EXPECT_EQ(chain.set(gdk_again, 14), &cairo_probe);
  EXPECT_EQ(chain.handoff(13).handler, &gdk);
  EXPECT_EQ(chain.set(kept, 15), &gdk);
  EXPECT_EQ(chain.handoff(13).handler, &gdk);
  EXPECT_FALSE(chain.handoff(13).spanned);
}

TEST(XErrorFront, SerialsCompareAcrossTheirWrap) {
  XErrorHandlerChain chain(front, gdk);
  const unsigned long start = ~0UL - 2;
  chain.set(gdk, start);
  EXPECT_TRUE(chain.handoff(start).spanned);
  EXPECT_TRUE(chain.handoff(3).spanned);  // wrapped past zero after the span began
  EXPECT_FALSE(chain.handoff(start - 1).spanned);
}

TEST(XErrorFront, AnotherDisplayGoesToTheHandlerInPlace) {
  XErrorHandlerChain chain(front, gdk);
  EXPECT_EQ(chain.handoff_elsewhere().handler, &gdk);
  EXPECT_FALSE(chain.handoff_elsewhere().spanned);
  chain.set(cairo_probe, 7);
  EXPECT_EQ(chain.handoff_elsewhere().handler, &cairo_probe);
  EXPECT_TRUE(chain.handoff_elsewhere().spanned);
}

}  // namespace
}  // namespace nibblet::framework
