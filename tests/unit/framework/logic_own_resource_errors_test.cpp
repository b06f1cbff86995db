/*
 * Tests how classify_x_error sorts an X error into a window error, a failed FreePicture, another
 * missing resource, or kNone (not to be ignored). It also tests how XIdRange decides which ids the
 * connection handed out. classify_x_error is given the error code, the request's major and minor
 * codes, three facts about the resource, and the server's RENDER codes. A missing-resource verdict
 * comes only for an id inside the connection's range, and the second test pins that range down.
 * BadValue and BadMatch get kNone in every case here.
 */
#include <gtest/gtest.h>

#include "framework/own_resource_errors.h"
#include "framework/x_own_resources.h"

namespace nibblet::framework {
namespace {

// Core X error and request codes (X.h, Xproto.h) and a RENDER extension as Xvfb numbers it.
constexpr int kBadValue = 2;
// Of these, BadWindow, BadPixmap, BadDrawable and BadGC are the missing-resource errors the cases
// can ignore. BadValue and BadMatch are kNone whatever the facts.
constexpr int kBadWindow = 3;
constexpr int kBadPixmap = 4;
constexpr int kBadMatch = 8;
constexpr int kBadDrawable = 9;
constexpr int kBadGC = 13;
// Core requests, given as the major code with minor 0 in every case below.
constexpr int kCreatePixmap = 53;
constexpr int kFreePixmap = 54;
constexpr int kCopyArea = 62;
constexpr int kGetGeometry = 14;
constexpr int kConfigureWindow = 12;
// Read below through its major_opcode and first_error fields. RenderCodes{} further down stands
// for a server without RENDER.
constexpr RenderCodes kRender{139, 142};
// The RENDER error for a missing picture. The case that passes kRender.first_error shows that
// another RENDER error from the same FreePicture is not ignored.
constexpr int kRenderBadPicture = 143;
// Minor codes within RENDER requests. Only FreePicture can yield kFreePicture.
constexpr int kRenderFreePicture = 7;
constexpr int kRenderCreatePicture = 4;
constexpr int kRenderComposite = 8;

// The rules the table pins down: a BadWindow or BadDrawable from a core request about an id in the
// range is kWindow, whether or not GDK knows the window and whether or not a window went. The same
// BadDrawable from a RENDER request is kOtherResource. BadPixmap, BadGC and a picture error count
// as kOtherResource only while a window has gone, and a picture error from FreePicture counts as
// kFreePicture. An id outside the range is always kNone.
TEST(OwnResourceErrors, OnlyErrorsAboutGoneOrUnmadeResourcesOfTheConnectionAreIgnored) {
  using V = OwnResourceError;
  // One row per error. The named field lets a failure say which row broke.
  struct Case {
    const char* what;
    // After the three codes, in order: GDK knows the window, a window has gone, the id is in the
    // connection's range.
    XErrorFacts error;  // codes, then: known window, own window gone, own id
    V verdict;
  };
  const Case cases[] = {
      {"BadDrawable on an own window",
       {kBadDrawable, kGetGeometry, 0, true, false, true},
       V::kWindow},
      {"BadWindow on an own window",
       {kBadWindow, kConfigureWindow, 0, true, true, true},
       V::kWindow},
      {"BadDrawable on a window not the program's",
       {kBadDrawable, kGetGeometry, 0, false, true, false},
       V::kNone},
      {"BadWindow on a window not the program's",
       {kBadWindow, kConfigureWindow, 0, false, false, false},
       V::kNone},
      {"BadValue on an own window", {kBadValue, kConfigureWindow, 0, true, true, true}, V::kNone},
      {"BadMatch on an own window", {kBadMatch, kConfigureWindow, 0, true, true, true}, V::kNone},
      {"BadPixmap about an own window while every window is there",
       {kBadPixmap, kGetGeometry, 0, true, false, true},
       V::kNone},
      // GDK keeps other clients' windows in its table too (the root window, a tray's).
      {"BadWindow on another client's window that GDK knows",
       {kBadWindow, kConfigureWindow, 0, true, true, false},
       V::kNone},
      {"freeing a picture of the connection that went with a gone window",
       {kRenderBadPicture, kRender.major_opcode, kRenderFreePicture, false, true, true},
       V::kFreePicture},
      {"freeing a picture the connection never handed out, after a window went",
       {kRenderBadPicture, kRender.major_opcode, kRenderFreePicture, false, true, false},
       V::kNone},
      {"freeing a gone picture while every window is there",
       {kRenderBadPicture, kRender.major_opcode, kRenderFreePicture, false, false, true},
       V::kNone},
      {"another picture request after a window went",
       {kRenderBadPicture, kRender.major_opcode, kRenderCreatePicture, false, true, false},
       V::kNone},
      {"another RENDER error from FreePicture",
       {kRender.first_error, kRender.major_opcode, kRenderFreePicture, false, true, true},
       V::kNone},
      // One asked for on a gone window (or on one such resource) was never made; any client can
      // destroy one, cairo's window too.
      {"a picture on a pixmap that was never made",
       {kBadDrawable, kRender.major_opcode, kRenderCreatePicture, false, true, true},
       V::kOtherResource},
      {"drawing with a picture that was never made",
       {kRenderBadPicture, kRender.major_opcode, kRenderComposite, false, true, true},
       V::kOtherResource},
      {"freeing a pixmap that was never made",
       {kBadPixmap, kFreePixmap, 0, false, true, true},
       V::kOtherResource},
      {"copying with a GC that was never made",
       {kBadGC, kCopyArea, 0, false, true, true},
       V::kOtherResource},
      {"BadMatch about a resource that was never made",
       {kBadMatch, kCopyArea, 0, false, true, true},
       V::kNone},
      {"a window of the connection that GDK does not know, destroyed",
       {kBadDrawable, kCreatePixmap, 0, false, false, true},
       V::kWindow},
      {"that window, after another one went",
       {kBadWindow, kConfigureWindow, 0, false, true, true},
       V::kWindow},
      {"a pixmap of the connection missing while every window is there",
       {kBadPixmap, kFreePixmap, 0, false, false, true},
       V::kNone},
      {"a GC of the connection missing while every window is there",
       {kBadGC, kCopyArea, 0, false, false, true},
       V::kNone},
      {"a picture of the connection missing while every window is there",
       {kRenderBadPicture, kRender.major_opcode, kRenderComposite, false, false, true},
       V::kNone},
      {"BadValue about a window of the connection",
       {kBadValue, kConfigureWindow, 0, false, true, true},
       V::kNone},
      {"a missing pixmap the connection never handed out",
       {kBadPixmap, kFreePixmap, 0, false, true, false},
       V::kNone},
      {"a missing drawable the connection never handed out",
       {kBadDrawable, kRender.major_opcode, kRenderCreatePicture, false, true, false},
       V::kNone},
      {"drawing with a missing picture the connection never handed out",
       {kRenderBadPicture, kRender.major_opcode, kRenderComposite, false, true, false},
       V::kNone},
      {"a pixmap on an own window that is gone",
       {kBadDrawable, kCreatePixmap, 0, true, true, true},
       V::kWindow},
  };
  for (const Case& c : cases) {
    // Every row shares this one expectation, so the streamed description is what tells failures
    // apart.
    EXPECT_EQ(classify_x_error(c.error, kRender), c.verdict) << c.what;
  }
  // Without RENDER no error is a picture's.
  EXPECT_EQ(classify_x_error(
                {kRenderBadPicture, kRender.major_opcode, kRenderFreePicture, false, true, true},
                RenderCodes{}),
            V::kNone);
}

// The ids a connection hands out, Xlib's and xcb's alike, are those of its range: as Xvfb gives
// its third client (the field's picture 0x5ffff0 lay just below it).
TEST(OwnResourceErrors, TheProgramsIdsAreThoseOfItsConnectionsRange) {
  // Taken as base and mask. The cases put 0x600001 through 0x7fffff (base plus mask) inside, and
  // 0x5ffff0, 0x800000 and 0x2600001 outside.
  constexpr XIdRange kRange{0x600000, 0x1fffff};
  struct Case {
    const char* what;
    XID id;
    bool own;
  };
  const Case cases[] = {
      {"the first id handed out", 0x600001, true},
      {"one far into the range (xcb's after many of Xlib's)", 0x6abcde, true},
      {"the last id of the range", 0x7fffff, true},
      {"an id just below the range (another client's)", 0x5ffff0, false},
      {"an id just above the range", 0x800000, false},
      {"the range's bits above another base", 0x2600001, false},
      {"None", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kRange.contains(c.id), c.own) << c.what;
  }
  // A connection whose range is unknown owns nothing.
  EXPECT_FALSE(XIdRange{}.contains(0));
  // A default range contains no id, not even 0, so until the range is set no id counts as the
  // connection's.
  EXPECT_FALSE(XIdRange{}.contains(0x600001));
}

}  // namespace
}  // namespace nibblet::framework
