/*
 * Tests the text forms of HookListenError: the kind's name followed by the code in decimal inside
 * parentheses. The failure message puts a fixed prefix in front of that same text.
 */
#include "global_hook/hook_listen_error.h"

#include <gtest/gtest.h>

namespace nibblet {
namespace {

TEST(HookListenError, TextFormsNameTheHookAndTheCodeInDecimal) {
  using Kind = HookListenError::Kind;
  struct Case {
    HookListenError error;
    const char* text;
  };
  // 0 and 4294967295, the largest 32-bit unsigned value, check that the code prints unsigned, in
  // full, with no sign.
  const Case cases[] = {
      {{Kind::KeyHookError, 5}, "KeyHookError(5)"},
      {{Kind::MouseHookError, 1427}, "MouseHookError(1427)"},
      {{Kind::KeyHookError, 0}, "KeyHookError(0)"},
      {{Kind::MouseHookError, 4294967295u}, "MouseHookError(4294967295)"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_hook_listen_error(c.error), c.text);
}

TEST(HookListenError, TheReportedMessageCarriesThePrefix) {
  EXPECT_EQ(hook_listener_failure_message({HookListenError::Kind::KeyHookError, 5}),
            "Windows 全局钩子异常: KeyHookError(5)");
}

}  // namespace
}  // namespace nibblet
