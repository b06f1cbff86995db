#include <gtest/gtest.h>

#include "framework/x_error_front.h"

namespace nibblet::framework {
namespace {

// Stand-ins for the handlers: only their addresses matter.
int gdk(Display*, XErrorEvent*) {
  return 0;
}
int cairo_probe(Display*, XErrorEvent*) {
  return 0;
}
template <size_t N>
int stand_in(Display*, XErrorEvent*) {
  return 0;
}
template <size_t... N>
XErrorHandlerChain::StandIns stand_ins(std::index_sequence<N...>) {
  return {stand_in<N>...};
}

XErrorHandlerChain chain_at_rest() {
  return XErrorHandlerChain(gdk,
                            stand_ins(std::make_index_sequence<XErrorHandlerChain::kStandIns>()));
}

struct Expected {
  unsigned long serial;
  XErrorHandler handler;
  bool spanned;
};

void expect_handoffs(const XErrorHandlerChain& chain, std::initializer_list<Expected> expected,
                     const char* when) {
  for (const Expected& e : expected) {
    const XErrorHandoff handoff = chain.handoff(e.serial);
    EXPECT_EQ(handoff.handler, e.handler) << when << ", serial " << e.serial;
    EXPECT_EQ(handoff.spanned, e.spanned) << when << ", serial " << e.serial;
  }
}

// GDK's error traps as GDK 3 does them: the first push puts GDK's handler in and keeps what it
// got back; nested pushes put it in again; the last pop puts back what the first push got.
TEST(XErrorFront, GdkTrapsLeaveTheFrontHandlerInPlace) {
  XErrorHandlerChain chain = chain_at_rest();
  expect_handoffs(chain, {{90, gdk, false}}, "at rest");

  const XErrorHandler kept = chain.set(gdk, 100);  // first push, next request 100
  EXPECT_NE(kept, &gdk);
  EXPECT_EQ(chain.stood_for(0), &gdk);   // what the stand-in calls
  EXPECT_EQ(chain.set(gdk, 104), &gdk);  // nested push: GDK checks it got its own back
  // An error from before the first push is the front handler's to judge; from then on the trap's.
  expect_handoffs(chain, {{99, gdk, false}, {40, gdk, false}, {100, gdk, true}, {105, gdk, true}},
                  "in the trap");

  EXPECT_EQ(chain.set(kept, 110), &gdk);  // last pop
  expect_handoffs(chain, {{105, gdk, false}}, "after the trap");

  // The next trap opens a span of its own.
  EXPECT_NE(chain.set(gdk, 200), &gdk);
  expect_handoffs(chain, {{150, gdk, false}, {200, gdk, true}}, "in the next trap");
}

TEST(XErrorFront, AProbeInsideATrapHandsBackToTheTrap) {
  XErrorHandlerChain chain = chain_at_rest();
  const XErrorHandler kept = chain.set(gdk, 10);
  const XErrorHandler gdk_again = chain.set(cairo_probe, 12);  // cairo's probe inside the trap
  EXPECT_NE(gdk_again, kept);
  expect_handoffs(chain,
                  {{12, cairo_probe, true}, {11, cairo_probe, true}, {9, cairo_probe, false}},
                  "in the probe (the trap's span began at 10)");
  EXPECT_EQ(chain.set(gdk_again, 14), &cairo_probe);
  expect_handoffs(chain, {{13, gdk, true}}, "back in the trap");
  EXPECT_EQ(chain.set(kept, 15), &gdk);
  expect_handoffs(chain, {{13, gdk, false}}, "after the trap");
}

// GDK pushes a trap, another library sets its handler, GDK pops (putting back what it found, so
// the library's handler is out), the library restores what it found (GDK's handler, now GDK's
// handler at rest): no span is left open, and the next trap is a span again.
TEST(XErrorFront, InterleavedSetsAndRestoresCloseEverySpan) {
  XErrorHandlerChain chain = chain_at_rest();
  const XErrorHandler gdk_kept = chain.set(gdk, 10);              // GDK pushes
  const XErrorHandler library_kept = chain.set(cairo_probe, 12);  // the library sets its handler
  EXPECT_EQ(chain.set(gdk_kept, 14), &cairo_probe);               // GDK pops
  expect_handoffs(chain, {{13, gdk, false}}, "after GDK's pop");
  chain.set(library_kept, 16);  // the library restores
  expect_handoffs(chain, {{11, gdk, false}, {17, gdk, false}, {40, gdk, false}},
                  "after the library's restore");

  const XErrorHandler next_kept = chain.set(gdk, 50);
  expect_handoffs(chain, {{49, gdk, false}, {50, gdk, true}}, "in the next trap");
  chain.set(next_kept, 52);
  expect_handoffs(chain, {{51, gdk, false}}, "after the next trap");

  // Over and over, the stand-ins are not used up.
  for (unsigned long serial = 100; serial < 100 + 4 * XErrorHandlerChain::kStandIns; serial += 4) {
    const XErrorHandler a = chain.set(gdk, serial);
    const XErrorHandler b = chain.set(cairo_probe, serial + 1);
    chain.set(a, serial + 2);
    chain.set(b, serial + 3);
  }
  const XErrorHandler last = chain.set(gdk, 1000);
  EXPECT_NE(last, &gdk);
  expect_handoffs(chain, {{999, gdk, false}, {1000, gdk, true}}, "in a trap after many rounds");
}

TEST(XErrorFront, SerialsCompareAcrossTheirWrap) {
  XErrorHandlerChain chain = chain_at_rest();
  const unsigned long start = ~0UL - 2;
  chain.set(gdk, start);
  EXPECT_TRUE(chain.handoff(start).spanned);
  EXPECT_TRUE(chain.handoff(3).spanned);  // wrapped past zero after the span began
  EXPECT_FALSE(chain.handoff(start - 1).spanned);
}

TEST(XErrorFront, AnotherDisplayGoesToTheHandlerInPlace) {
  XErrorHandlerChain chain = chain_at_rest();
  EXPECT_EQ(chain.handoff_elsewhere().handler, &gdk);
  EXPECT_FALSE(chain.handoff_elsewhere().spanned);
  chain.set(cairo_probe, 7);
  EXPECT_EQ(chain.handoff_elsewhere().handler, &cairo_probe);
  EXPECT_TRUE(chain.handoff_elsewhere().spanned);
}

}  // namespace
}  // namespace nibblet::framework
