// The hook layer on X11: the RECORD extension on connections of its own reports every key press,
// button press and pointer motion of the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "global_hook/hook_event.h"
#include "global_hook/hook_listen_error.h"

namespace nibblet::x11 {

// The codes of KeyHookError on X11 (there is one recording for keys and pointer alike).
enum RecordFailure : uint32_t {
  kNoDisplay = 1,          // no X display could be opened
  kNoRecordExtension = 2,  // the X server has no RECORD extension
  kContextNotCreated = 3,  // the recording could not be set up
  kContextNotEnabled = 4,  // the X server refused to start the recording
};

class RecordHook {
 public:
  // Opens the control and data connections to the display (nullptr: $DISPLAY) and sets up the
  // recording of key presses, button presses and motion from every client.
  static std::variant<std::unique_ptr<RecordHook>, HookListenError> open(
      const char* display_name = nullptr);
  ~RecordHook();
  RecordHook(const RecordHook&) = delete;
  RecordHook& operator=(const RecordHook&) = delete;

  // Blocks, calling `sink` on this thread for every event, until the recording is stopped or the
  // connection ends. kContextNotEnabled when the recording could not be started.
  std::variant<std::monostate, HookListenError> run(const HookEventSink& sink);

  // From any thread: makes run() return.
  void stop();

  struct State;

 private:
  explicit RecordHook(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace nibblet::x11
