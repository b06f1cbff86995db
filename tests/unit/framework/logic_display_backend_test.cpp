/*
 * Tests how a Wayland session is recognised from two environment variables and how GTK is then
 * moved to its X11 backend. Each change to the environment goes through a guard that restores the
 * variable when its test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "framework/display_backend.h"

namespace nibblet::framework {
namespace {

TEST(DisplayBackend, AWaylandSessionIsNamedByEitherVariable) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    bool wayland;
  };
  // A non-empty WAYLAND_DISPLAY, or an XDG_SESSION_TYPE of exactly "wayland", makes a Wayland
  // session; an empty display name counts as unset.
  const Case cases[] = {
      {nullptr, nullptr, false},    {"", nullptr, false},
      {nullptr, "x11", false},      {"", "tty", false},
      {"wayland-0", nullptr, true}, {"wayland-0", "x11", true},
      {nullptr, "wayland", true},   {"", "wayland", true},
      {nullptr, "Wayland", false},  // the variable's values are lower case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_wayland_session(c.wayland_display, c.session_type), c.wayland)
        << (c.wayland_display ? c.wayland_display : "(unset)") << " / "
        << (c.session_type ? c.session_type : "(unset)");
  }
}

// Sets or clears a variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, because setenv may reuse the
    // storage that getenv pointed at.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that was unset before the test is unset again, rather than left holding the test's
  // value.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DisplayBackend, OnWaylandGtkIsSentToXWaylandAndTheUserIsTold) {
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  ScopedEnv session("XDG_SESSION_TYPE", "wayland");
  ScopedEnv backend("GDK_BACKEND", "wayland,x11");
  EXPECT_EQ(prefer_x11_display(), std::optional<std::string>(kXWaylandNotice));
  // prefer_x11_display rewrites GDK_BACKEND itself, turning the list "wayland,x11" into "x11"
  // alone.
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
}

TEST(DisplayBackend, OnX11NothingChanges) {
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv session("XDG_SESSION_TYPE", "x11");
  ScopedEnv backend("GDK_BACKEND", nullptr);
  EXPECT_EQ(prefer_x11_display(), std::nullopt);
  EXPECT_EQ(std::getenv("GDK_BACKEND"), nullptr);
}

}  // namespace
}  // namespace nibblet::framework
