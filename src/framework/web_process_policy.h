// The decisions on the web process that every window shares, over its whole life: from its start
// until a page has come up in it (the start limit), while a page runs (the answer watch), while
// the program ends it, and at its end: when the windows load their pages again, and when the
// frames extension (frame_path.h) is left out of the web processes from then on. A web process
// that hangs at any moment is ended; one that is only slow is not; one that keeps ending is
// started again ever more slowly; a broken extension is left out.
// The waits count only the time in which the web process could have run: the part of a stretch
// in which a thread of the program or of its child processes waited for a CPU (the longest such
// wait, RunQueueWaits), or a stretch in which the program's own loop stood still, does not count,
// so heavy load makes nothing hang. A web process that is stopped, blocked, or that spins while it
// has a CPU counts.
// Main thread only; the caller (web_process_supervisor.h) keeps the clock and the timers, measures
// the waits and acts on the decisions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nibblet::framework {

class WebProcessPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  // A web process whose page has not come up after this long hangs in its start.
  static constexpr std::chrono::seconds kStartLimit{40};
  // While a page runs, the web process is asked this often for an answer (a trivial script):
  // WebKit itself notices a hang only when it waits for the process, as after input, and the pet
  // may get none for hours. The watch's tick comes as often.
  static constexpr std::chrono::seconds kAskEvery{2};
  // A web process that has not answered for this long hangs.
  static constexpr std::chrono::seconds kAnswerLimit{30};
  // However long its waits for a CPU, a web process that has not started its page, or answered,
  // for this long (on the clock, while the program's loop ran) is ended: the watch always ends.
  static constexpr std::chrono::seconds kWallLimit{300};
  // A tick later than this after the last: the program's own loop stood still (stopped, or
  // starved); an answer may be waiting in it, so that stretch does not count.
  static constexpr std::chrono::seconds kLateTick{2 * kAskEvery};
  // An end the program asked for that has not been heard this long after is taken as come (the
  // caller kills the process kKillAfter after asking, web_process_supervisor.h).
  static constexpr std::chrono::seconds kTakeAsEndedAfter{10};
  // Ends of web processes that had worked less than this long follow one another in a row; one
  // that worked longer starts a new row.
  static constexpr std::chrono::seconds kSettled{300};
  // The third end in a row with the extension loaded leaves it out.
  static constexpr int kEndsInARowWithExtension = 3;
  // The second end in a row waits this long before the pages load again, each later one twice as
  // long, counted from when the web process stopped working.
  static constexpr std::chrono::milliseconds kFirstBackOff{500};
  static constexpr std::chrono::milliseconds kLongestBackOff{30000};

  enum class Cause { kCrashed, kExceededMemoryLimit, kDidNotStart, kStoppedAnswering };

  struct End {
    Cause cause = Cause::kCrashed;
    // kDidNotStart: since its start; kStoppedAnswering: since the probe it left unanswered.
    std::chrono::seconds silent_for{0};
    std::chrono::milliseconds reload_after{0};
    std::optional<std::string> leave_out_why;  // the extension is left out from now on, first time
  };

  // `with_extension`: the native frame path was chosen, so the extension is wanted. The program's
  // first web process is awaited from now on.
  explicit WebProcessPolicy(bool with_extension) : wanted_(with_extension) {}

  // Whether the next web process may load the extension.
  bool extension_wanted() const { return wanted_; }
  // Leaves the extension out of every later web process (e.g. its folder failed its check); true
  // the first time, when the caller says why.
  bool leave_out_extension();

  // A web process starts (WebKit asks for its extensions), with the extension or without.
  void starting(Clock::time_point now, bool with_extension);
  // A page came up in it (a window committed its load); the pet's page drew a frame (or said how
  // it shows them).
  void page_committed();
  void page_drew();
  // No window runs a page in it any more (the one that did was closed): it is awaited again.
  void no_page_runs(Clock::time_point now);

  // What the caller does at a tick, every kAskEvery: nothing, send a new probe (tagged
  // probe_serial()), end the web process (it hangs: it had not started its page, or not answered,
  // in the limit's time), or take the end it asked for as come (call ended()). `waited`: the
  // longest that a thread of the program or of its child processes waited for a CPU since the last
  // tick, when known.
  enum class Action { kNone, kAsk, kEnd, kTakeAsEnded };
  Action watch(Clock::time_point now, std::optional<Clock::duration> waited);
  std::uint64_t probe_serial() const { return probe_serial_; }
  // A probe came back, with its result or an error: the web process that got it answers.
  void answered(std::uint64_t serial);

  // The program is ending the web process (since kEnd, until ended()), and why.
  bool ending() const { return phase_ == Phase::kEnding; }
  Cause ending_cause() const { return ending_cause_; }

  // The web process ended: WebKit says so (`heard`: why, by its words), or the caller takes the
  // end it asked for as come. An end the program asked for keeps its own cause, whatever WebKit
  // says (the process it kills reads as crashed). Nothing when no web process was running since
  // the last end: every window hears an end, the first call decides.
  std::optional<End> ended(Clock::time_point now, Cause heard);

 private:
  enum class Phase { kStarting, kRunning, kEnding };

  void begin_end(Clock::time_point now, Cause cause, Clock::time_point stopped);
  // A new wait against a limit: nothing counted, no probe out.
  void restart_wait();

  bool wanted_;
  Phase phase_ = Phase::kStarting;
  // Starting: whether WebKit reported a start since the last end (before it, an end heard is
  // another window's news of that end); the wait counts from count_from_, after the reload's.
  bool start_reported_ = false;
  Clock::time_point count_from_{};
  Clock::time_point started_at_{};
  bool with_extension_ = false;
  bool drew_ = false;
  // A start reported while the program ends the web process before it: applies after that end.
  std::optional<std::pair<Clock::time_point, bool>> start_while_ending_;
  // The time counted against the current limit, the same with the waits for a CPU (against
  // kWallLimit), and the last tick.
  Clock::duration counted_{0};
  Clock::duration on_the_clock_{0};
  std::optional<Clock::time_point> last_tick_;
  // The answer watch: the probe out (none once answered) and since when.
  std::uint64_t probe_serial_ = 0;
  std::optional<Clock::time_point> asked_at_;
  // Ending: why, since when the program asked, and since when the web process had not worked.
  Cause ending_cause_ = Cause::kCrashed;
  Clock::time_point end_asked_at_{};
  Clock::time_point stopped_at_{};
  int ends_in_a_row_ = 0;
};

}  // namespace nibblet::framework
