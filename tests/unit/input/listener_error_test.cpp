/*
 * Checks report_listener_error. It clears the state machine's listener flag even when no app is
 * attached. Once an app is attached, it also sends the listener-error event with the message
 * payload to the main window first and then to the settings window.
 */
#include "input/listener_error.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "global_hook/hook_listen_error.h"
#include "state_machine/state_machine.h"

namespace nibblet {
namespace {

TEST(ReportListenerError, ClearsTheFlagAndTellsThePetWindowThenTheSettingsWindow) {
  const std::string message =
      hook_listener_failure_message({HookListenError::Kind::KeyHookError, 5});
  ASSERT_EQ(message, "Windows 全局钩子异常: KeyHookError(5)");

  // Before a handle is attached there is nobody to tell, but the flag still falls.
  StateMachine machine;
  report_listener_error(machine, message);
  EXPECT_FALSE(machine.listener_ok());

  auto app = std::make_shared<testing::FakeApp>();
  // Both emits are still recorded although each one fails, so a failure towards main does not skip
  // settings.
  app->fail_emit("no window with this label");  // failures change nothing
  machine.attach(app);
  machine.set_listener_ok(true);
  report_listener_error(machine, message);
  EXPECT_FALSE(machine.listener_ok());
  const auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].label, "main");
  EXPECT_EQ(events[1].label, "settings");
  for (const auto& event : events) {
    EXPECT_EQ(event.event, "pet://listener-error");
    EXPECT_EQ(event.payload.dump(), R"js({"message":"Windows 全局钩子异常: KeyHookError(5)"})js");
  }
}

}  // namespace
}  // namespace nibblet
