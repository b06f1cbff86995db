// The RECORD back end sees what XTEST injects: key presses named through the layout, left clicks,
// and motion in root coordinates; releases, other buttons and the wheel give nothing.
#include "global_hook/x11/record_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fakes/hook_event_recorder.h"
#include "global_hook/hook_listener.h"
#include "global_hook/key_table.h"
#include "global_hook/x11/xlib.h"

namespace nibblet {
namespace {

using namespace std::chrono_literals;

using Recorder = testing::HookEventRecorder;

class RecordHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto opened = x11::RecordHook::open();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<x11::RecordHook>>(opened))
        << "RECORD listener did not open on " << (getenv("DISPLAY") ? getenv("DISPLAY") : "?");
    hook_ = std::move(std::get<std::unique_ptr<x11::RecordHook>>(opened)).release();
    recorder_ = new Recorder();
    sink_ = new HookEventSink([](const HookEvent& event) { recorder_->add(event); });
    thread_ = new std::thread([] { (void)hook_->run(*sink_); });
    inject_ = XOpenDisplay(nullptr);
    ASSERT_NE(inject_, nullptr);
    // Wait until the recording is live: the first marker that arrives proves it. Then one more
    // marker flushes late copies of the earlier ones.
    for (int attempt = 0; attempt < 100; ++attempt) {
      tap(XK_Pause);
      if (!recorder_->until("key Pause", 50ms).empty()) {
        tap(XK_Scroll_Lock);
        recorder_->until("key ScrollLock");
        return;
      }
    }
    FAIL() << "the recording never started";
  }

  static void TearDownTestSuite() {
    if (!thread_) return;  // the set-up failed
    hook_->stop();
    thread_->join();
    if (inject_) XCloseDisplay(inject_);
    delete thread_;
    delete hook_;
    delete sink_;
    delete recorder_;
  }

  void SetUp() override { set_layout("us"); }

  static void set_layout(const std::string& layout) {
    const std::string command = "setxkbmap -display \"$DISPLAY\" -layout " + layout;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Layout changes reach the listener on its control connection; give the server a round trip.
    XSync(inject_, False);
  }

  static unsigned keycode(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(inject_, keysym);
    EXPECT_NE(code, 0) << "no key for keysym " << keysym;
    return code;
  }

  // The key at an XKB position such as "AC01".
  static unsigned keycode_at(const char* position) {
    XkbDescPtr desc = XkbGetMap(inject_, 0, XkbUseCoreKbd);
    XkbGetNames(inject_, XkbKeyNamesMask, desc);
    unsigned found = 0;
    for (int code = desc->min_key_code; code <= desc->max_key_code && !found; ++code) {
      if (strncmp(desc->names->keys[code].name, position, XkbKeyNameLength) == 0) found = code;
    }
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    EXPECT_NE(found, 0u) << "no key at " << position;
    return found;
  }

  static void key(unsigned code, bool down) {
    XTestFakeKeyEvent(inject_, code, down, CurrentTime);
    XSync(inject_, False);
  }
  static void tap_code(unsigned code) {
    key(code, true);
    key(code, false);
  }
  static void tap(KeySym keysym) { tap_code(keycode(keysym)); }
  static void button(unsigned number) {
    XTestFakeButtonEvent(inject_, number, True, CurrentTime);
    XTestFakeButtonEvent(inject_, number, False, CurrentTime);
    XSync(inject_, False);
  }

  // What arrived up to a final Pause press.
  static std::vector<std::string> events_until_marker() {
    tap(XK_Pause);
    return recorder_->until("key Pause");
  }

  static inline x11::RecordHook* hook_ = nullptr;
  static inline Recorder* recorder_ = nullptr;
  static inline HookEventSink* sink_ = nullptr;
  static inline std::thread* thread_ = nullptr;
  static inline Display* inject_ = nullptr;
};

TEST_F(RecordHookTest, KeyPressesAreNamedLikeWindowsNamesThem) {
  struct Case {
    std::vector<KeySym> held;  // pressed in order, released in reverse
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{XK_a}, {"key KeyA"}},
      {{XK_z}, {"key KeyZ"}},
      {{XK_Return}, {"key Return"}},
      {{XK_space}, {"key Space"}},
      {{XK_BackSpace}, {"key Backspace"}},
      {{XK_Escape}, {"key Escape"}},
      {{XK_F12}, {"key F12"}},
      {{XK_Up}, {"key UpArrow"}},
      {{XK_Delete}, {"key Delete"}},
      {{XK_semicolon}, {"key SemiColon"}},
      {{XK_grave}, {"key BackQuote"}},
      {{XK_Super_L}, {"key MetaLeft"}},
      {{XK_Menu}, {"key Unknown(93)"}},
      // Modifiers are not part of the name, and each side has its own.
      {{XK_Shift_L, XK_1}, {"key ShiftLeft", "key Num1"}},
      {{XK_Shift_R, XK_slash}, {"key ShiftRight", "key Slash"}},
      {{XK_Control_L, XK_c}, {"key ControlLeft", "key KeyC"}},
      {{XK_Control_R}, {"key ControlRight"}},
      {{XK_Alt_L, XK_Tab}, {"key Alt", "key Tab"}},
      {{XK_Shift_L, XK_Tab}, {"key ShiftLeft", "key Tab"}},
      {{XK_Alt_R}, {"key AltGr"}},
      // Num Lock is off: the keypad navigates.
      {{XK_KP_End}, {"key End"}},
      {{XK_KP_Begin}, {"key Unknown(12)"}},
      {{XK_KP_Enter}, {"key Return"}},
      {{XK_KP_Add}, {"key KpPlus"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.expected;
    expected.push_back("key Pause");
    for (KeySym sym : c.held) key(keycode(sym), true);
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) key(keycode(*it), false);
    EXPECT_EQ(events_until_marker(), expected) << "first key " << XKeysymToString(c.held[0]);
  }
}

TEST_F(RecordHookTest, NumLockTurnsTheKeypadIntoDigits) {
  const unsigned keypad_1 = keycode(XK_KP_End);
  const unsigned keypad_decimal = keycode(XK_KP_Delete);
  tap(XK_Num_Lock);
  tap_code(keypad_1);
  tap_code(keypad_decimal);
  // Shift cancels Num Lock for the keypad, as on Windows.
  key(keycode(XK_Shift_L), true);
  tap_code(keypad_1);
  key(keycode(XK_Shift_L), false);
  tap(XK_Num_Lock);
  tap_code(keypad_1);
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"key NumLock", "key Kp1", "key KpDelete", "key ShiftLeft",
                                      "key End", "key NumLock", "key End", "key Pause"}));
}

TEST_F(RecordHookTest, TheLayoutDecidesWhichKeyIsWhich) {
  set_layout("de");
  tap_code(keycode_at("AB01"));  // y on a German keyboard
  tap_code(keycode_at("AD06"));  // z
  tap_code(keycode_at("LSGT"));  // < >
  tap_code(keycode_at("AC10"));  // ö: no Windows name by symbol, so its US position names it
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"key KeyY", "key KeyZ", "key IntlBackslash", "key SemiColon",
                                      "key Pause"}));

  // AZERTY: the digit row prints accented letters unshifted; Windows names those keys by digit.
  set_layout("fr");
  tap_code(keycode_at("AE02"));
  tap_code(keycode_at("AC01"));
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key Num2", "key KeyQ", "key Pause"}));
}

TEST_F(RecordHookTest, TheActiveGroupNamesTheKey) {
  set_layout("us,de");
  const unsigned z_or_y = keycode_at("AB01");
  tap_code(z_or_y);
  XkbLockGroup(inject_, XkbUseCoreKbd, 1);
  XSync(inject_, False);
  tap_code(z_or_y);
  XkbLockGroup(inject_, XkbUseCoreKbd, 0);
  XSync(inject_, False);
  tap_code(z_or_y);
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"key KeyZ", "key KeyY", "key KeyZ", "key Pause"}));
}

TEST_F(RecordHookTest, AnotherScriptsGroupNamesKeysByTheLatinGroup) {
  set_layout("us,ru");
  XkbLockGroup(inject_, XkbUseCoreKbd, 1);
  XSync(inject_, False);
  tap_code(keycode_at("AC01"));  // Cyrillic ef
  XkbLockGroup(inject_, XkbUseCoreKbd, 0);
  XSync(inject_, False);
  tap_code(keycode_at("AC01"));
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key KeyA", "key KeyA", "key Pause"}));

  // A layout of one non-Latin group: the key's position names it.
  set_layout("ru");
  tap_code(keycode_at("AD01"));
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key KeyQ", "key Pause"}));
}

TEST_F(RecordHookTest, AltGrIsTheThirdLevelShift) {
  set_layout("de");  // right Alt is ISO_Level3_Shift here
  tap_code(keycode_at("RALT"));
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key AltGr", "key Pause"}));
}

TEST_F(RecordHookTest, LeftPressAndMotionInRootCoordinates) {
  XTestFakeMotionEvent(inject_, -1, 100, 200, CurrentTime);
  XSync(inject_, False);
  button(1);
  XTestFakeMotionEvent(inject_, -1, 1279, 0, CurrentTime);
  XSync(inject_, False);
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"move 100,200", "left", "move 1279,0", "key Pause"}));
}

TEST_F(RecordHookTest, ReleasesOtherButtonsAndTheWheelGiveNothing) {
  tap(XK_b);  // its release must not show up
  for (unsigned number : {3u, 2u, 4u, 5u, 6u, 7u, 8u, 9u}) button(number);
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key KeyB", "key Pause"}));
}

TEST_F(RecordHookTest, ALonePressArrivesWithoutFurtherTraffic) {
  // Nothing here makes the server answer anybody (no round trip, no window wants the key), so
  // only the listener itself can get the recorded press out of the server's buffer.
  const unsigned pause = keycode(XK_Pause);
  XTestFakeKeyEvent(inject_, pause, True, CurrentTime);
  XTestFakeKeyEvent(inject_, pause, False, CurrentTime);
  XFlush(inject_);
  EXPECT_EQ(recorder_->until("key Pause"), std::vector<std::string>{"key Pause"});
  XTestFakeMotionEvent(inject_, -1, 7, 9, CurrentTime);
  XFlush(inject_);
  EXPECT_EQ(recorder_->until("move 7,9"), std::vector<std::string>{"move 7,9"});
}

TEST(RecordHookOpen, NoDisplayIsAKeyHookError) {
  auto opened = x11::RecordHook::open("127.0.0.1:4000.0");
  ASSERT_TRUE(std::holds_alternative<HookListenError>(opened));
  EXPECT_EQ(format_hook_listen_error(std::get<HookListenError>(opened)), "KeyHookError(1)");
}

// Run against a server started with "-extension RECORD".
TEST(WithoutRecord, OpeningFailsWithKeyHookError2) {
  auto opened = x11::RecordHook::open();
  ASSERT_TRUE(std::holds_alternative<HookListenError>(opened));
  EXPECT_EQ(format_hook_listen_error(std::get<HookListenError>(opened)), "KeyHookError(2)");
}

TEST(WithoutRecord, TheListenerReportsAndReturns) {
  std::vector<std::string> reports;
  std::thread hook_thread([&reports] {
    run_hook_listener([](const HookEvent&) {},
                      [&reports](std::string message) { reports.push_back(std::move(message)); });
  });
  hook_thread.join();  // returns instead of waiting: nothing to wait on
  EXPECT_EQ(reports, std::vector<std::string>{
                         hook_listener_failure_message({HookListenError::Kind::KeyHookError, 2})});
}

}  // namespace
}  // namespace nibblet
