// The decisions on the web process that every window shares when it ends, does not come up or
// stops answering: when the windows load their pages again, and when the frames extension
// (frame_path.h) is left out of the web processes from then on. A broken extension (one that
// crashes or ends the web process as it loads, or hangs in it) would otherwise keep the pet blank
// or frozen, or crash and reload at full speed.
// WebKit starts a new web process, and asks again for the extension folder, at the first load
// after one ended. Main thread only; the caller (web_process_supervisor.h) keeps the clock and the
// timers and acts on the decisions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nibblet::framework {

class WebProcessPolicy {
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
  // While a page runs, the web process is asked this often for an answer (a trivial script): WebKit
  // itself notices a hang only when it waits for the process, as after input, and the pet may get
  // none for hours.
  static constexpr std::chrono::seconds kAskEvery{2};
  // A web process that has not answered for this long hangs: the caller ends it, and the end counts
  // as any other (ended()), from when it stopped answering. On a machine with every core taken
  // many times over a web process that runs was seen not to answer for 11 s.
  static constexpr std::chrono::seconds kAnswerLimit{30};

  struct AfterEnd {
    std::chrono::milliseconds reload_after{0};
    std::optional<std::string> leave_out_why;  // the extension is left out from now on, first time
  };

  // `with_extension`: the native frame path was chosen, so the extension is wanted.
  explicit WebProcessPolicy(bool with_extension) : wanted_(with_extension) {}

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
  // What the caller does at a tick of the answer watch, every kAskEvery while a page runs in the
  // web process: nothing, send a new probe (tagged probe_serial()), or end the web process, which
  // has not answered for kAnswerLimit.
  enum class Watch { kWait, kAsk, kEnd };
  Watch watch(Clock::time_point now);
  std::uint64_t probe_serial() const { return probe_serial_; }
  // A probe came back, with its result or an error: the web process that got it answers.
  void answered(std::uint64_t serial);
  // How long the web process that the watch ends had not answered, until its end has been heard
  // and a page runs again.
  std::optional<std::chrono::seconds> unanswered_for() const { return unanswered_for_; }

  // The caller ended the web process itself (start_overdue, or the watch): its end is no crash.
  // After start_overdue the windows reload without waiting; an end for not answering counts.
  bool ending_on_purpose() const { return ending_on_purpose_ || unanswered_for_.has_value(); }

  // The running web process ended. Each window hears it: the first call decides, the others get
  // the same wait and no reason. A probe still out goes unanswered.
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
  // The answer watch: the probe out (none once answered), since when, and the last tick.
  std::uint64_t probe_serial_ = 0;
  std::optional<Clock::time_point> asked_at_;
  std::optional<Clock::time_point> last_watch_;
  std::optional<std::chrono::seconds> unanswered_for_;
  bool unanswered_end_heard_ = false;
};

}  // namespace nibblet::framework
