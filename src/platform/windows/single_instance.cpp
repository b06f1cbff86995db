// Windows guard: a named mutex marks the first copy; an auto-reset named event carries the
// open-settings signal. Neither handle of the first copy is ever closed.
#include "platform/single_instance.h"

#include <windows.h>

#include "app/identity.h"

namespace nibblet::platform {
namespace {

constexpr const wchar_t* kGuardName = L"Local\\" NIBBLET_APP_ID ".startup-guard";
constexpr const wchar_t* kEventName = L"Local\\" NIBBLET_APP_ID ".open-settings";

class KernelEvent final : public OpenSettingsEvent {
 public:
  explicit KernelEvent(HANDLE handle) : handle_(handle) {}
  // The handle lives until the process ends.
  bool wait() override { return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

}  // namespace

GuardOutcome take_single_instance_guard() {
  GuardOutcome outcome;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kGuardName);
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kEventName);
    if (event != nullptr) {
      SetEvent(event);
      CloseHandle(event);
    }
    CloseHandle(mutex);
    outcome.second_copy = true;
    return outcome;
  }
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kEventName);
  if (event != nullptr) outcome.event = std::make_unique<KernelEvent>(event);
  return outcome;
}

}  // namespace nibblet::platform
