// What a pointer button on the tray icon means to the program.
#include <gtest/gtest.h>

#include "framework/tray_icon.h"

namespace nibblet::framework {
namespace {

// tray_event_for maps a GDK event type and button number to a TrayEvent. A press or release of
// button 1, 2 or 3 is a click, down or up. GDK_2BUTTON_PRESS is a double click down. A triple
// press, button 8 or a motion event yields no event.
TEST(TrayEvents, ButtonsBecomeClicksAndDoubleClicks) {
  using Kind = TrayEvent::Kind;
  struct Case {
    GdkEventType type;
    guint button;
    Kind kind;
    MouseButton which;
    ButtonState state;
  };
  const Case cases[] = {
      {GDK_BUTTON_PRESS, 1, Kind::kClick, MouseButton::kLeft, ButtonState::kDown},
      {GDK_BUTTON_RELEASE, 1, Kind::kClick, MouseButton::kLeft, ButtonState::kUp},
      {GDK_2BUTTON_PRESS, 1, Kind::kDoubleClick, MouseButton::kLeft, ButtonState::kDown},
      {GDK_BUTTON_RELEASE, 3, Kind::kClick, MouseButton::kRight, ButtonState::kUp},
      {GDK_BUTTON_PRESS, 2, Kind::kClick, MouseButton::kMiddle, ButtonState::kDown},
  };
  for (const Case& c : cases) {
    // The icon id passed in is copied into the event as given.
    auto event = tray_event_for(c.type, c.button, "main");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->button, c.which);
    EXPECT_EQ(event->state, c.state);
    EXPECT_EQ(event->id, "main");
  }
  EXPECT_FALSE(tray_event_for(GDK_3BUTTON_PRESS, 1, "main"));
  EXPECT_FALSE(tray_event_for(GDK_BUTTON_PRESS, 8, "main"));
  EXPECT_FALSE(tray_event_for(GDK_MOTION_NOTIFY, 1, "main"));
}

// An image needs width times height times 4 bytes: 2 by 3 takes 24. The 23-byte buffer and the
// empty 0 by 0 image are refused.
TEST(TrayEvents, IconPixelsMustMatchTheSize) {
  Image good{std::vector<uint8_t>(2 * 3 * 4, 255), 2, 3};
  auto pixbuf = pixbuf_from_image(good);
  ASSERT_TRUE(pixbuf) << pixbuf.error();
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.value()), 2);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.value()), 3);
  // The test owns the returned pixbuf and drops its reference here.
  g_object_unref(pixbuf.value());
  EXPECT_FALSE(pixbuf_from_image(Image{std::vector<uint8_t>(23, 0), 2, 3}));
  EXPECT_FALSE(pixbuf_from_image(Image{{}, 0, 0}));
}

}  // namespace
}  // namespace nibblet::framework
