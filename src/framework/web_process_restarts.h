// What follows when the web process that every window shares ends, or does not come up: when the
// windows load their pages again, and when the frames extension (frame_path.h) is left out of the
// web processes from then on. A broken extension (one that crashes or ends the web process as it
// loads, or hangs in it) would otherwise keep the pet blank, or crash and reload at full speed.
// WebKit starts a new web process, and asks again for the extension folder, at the first load
// after one ended. Main thread only; the caller keeps the clock and the timers.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nibblet::framework {

class WebProcessRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // A web process with the extension whose page has not started by then is taken to hang in it.
  static constexpr std::chrono::seconds kStartLimit{40};
  // Ends this close to their web process's start follow one another in a row; one that ran longer
  // starts a new row.
  static constexpr std::chrono::seconds kSettled{60};
  // The third end in a row with the extension loaded leaves it out.
  static constexpr int kEndsInARowWithExtension = 3;
  // The reload after the second end in a row waits this long, each later one twice as long.
  static constexpr std::chrono::milliseconds kFirstBackOff{500};
  static constexpr std::chrono::milliseconds kLongestBackOff{30000};

  struct AfterEnd {
    std::chrono::milliseconds reload_after{0};
    std::optional<std::string> leave_out_why;  // the extension is left out from now on, first time
  };

  // `with_extension`: the native frame path was chosen, so the extension is wanted.
  explicit WebProcessRestarts(bool with_extension) : wanted_(with_extension) {}

  // Whether the next web process may load the extension.
  bool extension_wanted() const { return wanted_; }
  // Leaves the extension out of every later web process (e.g. its folder failed its check); true
  // the first time, when the caller says why.
  bool leave_out_extension();

  // A web process starts, with the extension or without.
  void starting(Clock::time_point now, bool with_extension);
  // The pet's page runs in it (its bridge reported); it drew a frame (or said how it shows them).
  void page_started();
  void page_drew();

  // kStartLimit after a start with the extension: why the extension is left out when the page has
  // not started (once); the caller then ends the web process itself.
  std::optional<std::string> start_overdue();
  // The caller ended the web process itself (start_overdue): the windows reload without waiting.
  bool ending_on_purpose() const { return ending_on_purpose_; }

  // The running web process ended. Each window hears it: the first call decides, the others get
  // the same wait and no reason.
  AfterEnd ended(Clock::time_point now);

 private:
  bool wanted_;
  bool running_ = false;
  bool running_with_extension_ = false;
  bool started_page_ = false;
  bool drew_ = false;
  bool ending_on_purpose_ = false;
  Clock::time_point started_at_{};
  int ends_in_a_row_ = 0;
  std::chrono::milliseconds last_wait_{0};
};

}  // namespace nibblet::framework
