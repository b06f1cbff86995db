// The low-level hooks under SendInput: key-downs, left presses and moves reach the callback;
// releases, other buttons, the wheel and non-action hook codes do not.
#include "global_hook/hook_listener.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fakes/hook_event_recorder.h"
#include "global_hook/key_table.h"
#include "global_hook/win32/low_level_hooks.h"

namespace nibblet {
namespace {

using namespace std::chrono_literals;

using Recorder = testing::HookEventRecorder;

INPUT key_input(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return input;
}

INPUT mouse_input(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.mouseData = data;
  input.mi.dwFlags = flags;
  return input;
}

void send(std::vector<INPUT> inputs) {
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
}

class LowLevelHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorder_ = new Recorder();
    thread_ = new std::thread([] {
      thread_id_ = GetCurrentThreadId();
      run_hook_listener([](const HookEvent& event) { recorder_->add(event); },
                        [](std::string message) { ADD_FAILURE() << message; });
    });
    // The hooks stand once a marker key gets through; one more flushes late copies.
    for (int attempt = 0; attempt < 100; ++attempt) {
      tap(VK_PAUSE);
      if (!recorder_->until("key Pause", 50ms).empty()) {
        tap(VK_SCROLL);
        recorder_->until("key ScrollLock");
        return;
      }
    }
    FAIL() << "the hooks never reported the marker key";
  }

  static void TearDownTestSuite() {
    // Ends the one wait of the hook thread.
    PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
    thread_->join();
    delete thread_;
    delete recorder_;
  }

  static void tap(WORD vk) { send({key_input(vk, true), key_input(vk, false)}); }

  static std::vector<std::string> events_until_marker() {
    tap(VK_PAUSE);
    return recorder_->until("key Pause");
  }

  static inline Recorder* recorder_ = nullptr;
  static inline std::thread* thread_ = nullptr;
  static inline DWORD thread_id_ = 0;
};

TEST_F(LowLevelHookTest, KeyDownsAreNamedByVirtualKey) {
  tap('A');
  tap('1');
  tap(VK_RETURN);
  send({key_input(VK_LSHIFT, true), key_input('2', true), key_input('2', false),
        key_input(VK_LSHIFT, false)});
  // Tab with Alt held arrives as a system key-down and counts all the same.
  send({key_input(VK_LMENU, true), key_input(VK_TAB, true), key_input(VK_TAB, false),
        key_input(VK_LMENU, false)});
  tap(VK_RMENU);
  tap(VK_RWIN);
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"key KeyA", "key Num1", "key Return", "key ShiftLeft",
                                      "key Num2", "key Alt", "key Tab", "key AltGr",
                                      "key Unknown(92)", "key Pause"}));
}

TEST_F(LowLevelHookTest, MovesAndLeftPressesReachTheCallback) {
  send({mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 32768, 32768)});
  std::vector<std::string> events = events_until_marker();
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  const std::string moved = "move " + std::to_string(cursor.x) + "," + std::to_string(cursor.y);
  EXPECT_EQ(events, (std::vector<std::string>{moved, "key Pause"}));

  send({mouse_input(MOUSEEVENTF_LEFTDOWN), mouse_input(MOUSEEVENTF_LEFTUP)});
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"left", "key Pause"}));
}

TEST_F(LowLevelHookTest, ReleasesOtherButtonsAndWheelsMakeNoEvent) {
  tap('B');  // its release must not show
  send({mouse_input(MOUSEEVENTF_RIGHTDOWN), mouse_input(MOUSEEVENTF_RIGHTUP),
        mouse_input(MOUSEEVENTF_MIDDLEDOWN), mouse_input(MOUSEEVENTF_MIDDLEUP),
        mouse_input(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON1),
        mouse_input(MOUSEEVENTF_XUP, 0, 0, XBUTTON1),
        mouse_input(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA)),
        mouse_input(MOUSEEVENTF_HWHEEL, 0, 0, WHEEL_DELTA)});
  EXPECT_EQ(events_until_marker(), (std::vector<std::string>{"key KeyB", "key Pause"}));
}

TEST_F(LowLevelHookTest, TheProcedureReportsOnlyActionCodesOfTheThreeMessages) {
  KBDLLHOOKSTRUCT tab{};
  tab.vkCode = VK_TAB;
  KBDLLHOOKSTRUCT high_bits{};
  high_bits.vkCode = 0x10000 | 'A';  // only the low 16 bits name the key
  MSLLHOOKSTRUCT mouse{};
  mouse.pt = {-5, 7};
  struct Case {
    int code;
    WPARAM message;
    LPARAM record;
  };
  const Case cases[] = {
      {-1, WM_KEYDOWN, reinterpret_cast<LPARAM>(&tab)},  // not HC_ACTION: nothing
      {HC_NOREMOVE, WM_KEYDOWN, reinterpret_cast<LPARAM>(&tab)},
      {HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&tab)},
      {HC_ACTION, WM_SYSKEYUP, reinterpret_cast<LPARAM>(&tab)},
      {HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&mouse)},
      {HC_ACTION, WM_RBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse)},
      {HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&mouse)},
      {HC_ACTION, WM_SYSKEYDOWN, reinterpret_cast<LPARAM>(&tab)},  // reported
      {HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&high_bits)},
      {HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&mouse)},
      {HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse)},
  };
  for (const Case& c : cases) win32::low_level_input_proc(c.code, c.message, c.record);
  EXPECT_EQ(events_until_marker(),
            (std::vector<std::string>{"key Tab", "key KeyA", "move -5,7", "left", "key Pause"}));
}

TEST(LowLevelHookInstall, AFailureCarriesTheSystemErrorCode) {
  // A hook without a procedure is refused by the system.
  auto keyboard = win32::install_keyboard_hook(nullptr);
  ASSERT_TRUE(keyboard.has_value());
  EXPECT_NE(keyboard->code, 0u);
  EXPECT_EQ(format_hook_listen_error(*keyboard),
            "KeyHookError(" + std::to_string(keyboard->code) + ")");
  auto mouse = win32::install_mouse_hook(nullptr);
  ASSERT_TRUE(mouse.has_value());
  EXPECT_EQ(format_hook_listen_error(*mouse),
            "MouseHookError(" + std::to_string(mouse->code) + ")");
}

}  // namespace
}  // namespace nibblet
