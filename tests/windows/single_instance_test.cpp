// The Windows guard under wine: a second process finds the first copy's mutex, signals its event
// and reports itself as a second copy. The child is this same executable, run with a filter.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

namespace {

// Runs one test of this executable in a child process and returns its exit code.
DWORD run_child(const std::wstring& filter) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + filter;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  SetEnvironmentVariableW(L"NIBBLET_GUARD_CHILD", L"1");
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process);
  SetEnvironmentVariableW(L"NIBBLET_GUARD_CHILD", nullptr);
  if (!started) return 0xFFFFFFFF;
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

bool is_child() {
  return std::getenv("NIBBLET_GUARD_CHILD") != nullptr;
}

}  // namespace

// Child side: must find the first copy and end as a second copy (exit code 7 marks "second").
TEST(GuardChild, SecondCopySignalsAndEnds) {
  if (!is_child()) GTEST_SKIP() << "runs only as the child of SingleInstanceGuard";
  auto outcome = nibblet::platform::take_single_instance_guard();
  ExitProcess(outcome.second_copy && !outcome.event ? 7 : 1);
}

TEST(SingleInstanceGuard, FirstCopyKeepsGuardAndHearsEachSecondCopy) {
  if (is_child()) GTEST_SKIP();
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);

  // The named objects exist with the names other copies look for.
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, L"Local\\com.nibblet.app.open-settings");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "created unsignalled";
  CloseHandle(event);

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run_child(L"GuardChild.SecondCopySignalsAndEnds"), 7u);
    auto waited = std::async(std::launch::async, [&] { return first.event->wait(); });
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the second copy's signal did not arrive";
    EXPECT_TRUE(waited.get());
  }
}

TEST(SingleInstanceGuard, SignalsCollapseWhileOnePending) {
  if (is_child()) GTEST_SKIP();
  // The event is auto-reset: two SetEvent calls before a wait give one completed wait.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, L"Local\\com.nibblet.app.open-settings");
  ASSERT_NE(event, nullptr);
  SetEvent(event);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 1000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}
