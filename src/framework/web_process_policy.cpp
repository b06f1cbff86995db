/*
 * Tracks one shared web process through starting, running and ending, and decides when a hang ends
 * it, how long the windows wait before reloading, and when the extension is dropped. The caller
 * reports events (starting, page_committed, no_page_runs, answered, ended) and calls watch() at
 * every tick, acting on the Action it returns. watch() compares the time counted since the start
 * or the probe against the limits; begin_end() moves to ending and records when the process
 * stopped working; ended() turns that record into the End and rearms the start wait.
 */
#include "framework/web_process_policy.h"

#include <algorithm>

namespace nibblet::framework {
namespace {

// Truncates toward zero, so 9.8 s reads as 9 s.
std::chrono::seconds whole_seconds(WebProcessPolicy::Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration);
}

}  // namespace

// Returns the old value, so only the first call after the extension was wanted reports true and
// gets a reason.
bool WebProcessPolicy::leave_out_extension() {
  const bool first = wanted_;
  wanted_ = false;
  return first;
}

void WebProcessPolicy::starting(Clock::time_point now, bool with_extension) {
  if (phase_ == Phase::kEnding) {
    // Held until ended() closes the current end, which replays it.
    start_while_ending_.emplace(now, with_extension);
    return;
  }
  phase_ = Phase::kStarting;
  start_reported_ = true;
  count_from_ = now;
  started_at_ = now;
  with_extension_ = with_extension;
  drew_ = false;
  restart_wait();
}

void WebProcessPolicy::page_committed() {
  // Only a start moves to running; a second commit while running changes nothing.
  if (phase_ != Phase::kStarting) return;
  phase_ = Phase::kRunning;
  start_reported_ = true;
  restart_wait();
}

void WebProcessPolicy::no_page_runs(Clock::time_point now) {
  if (phase_ != Phase::kRunning) return;
  phase_ = Phase::kStarting;
  count_from_ = now;
  restart_wait();
}

void WebProcessPolicy::page_drew() {
  drew_ = true;
}

WebProcessPolicy::Action WebProcessPolicy::watch(Clock::time_point now,
                                                 std::optional<Clock::duration> waited) {
  // The time since the last tick that counts: not a stretch in which the program's loop stood
  // still, nor the part of it that the program and its child processes spent waiting for a CPU.
  Clock::duration counts = Clock::duration::zero();
  Clock::duration passed = Clock::duration::zero();
  // A tick later than kLateTick adds nothing. Measuring from count_from_ keeps the reload wait
  // out. Example: ticks at 0 s and 2 s with 0.5 s waited for a CPU gives passed 2 s and counts 1.5
  // s.
  if (last_tick_ && now - *last_tick_ <= kLateTick) {
    const Clock::time_point from = std::max(*last_tick_, count_from_);
    if (now > from) passed = now - from;
    counts = std::max(passed - waited.value_or(Clock::duration::zero()), Clock::duration::zero());
  }
  last_tick_ = now;
  switch (phase_) {
    case Phase::kStarting:
      counted_ += counts;
      on_the_clock_ += passed;
      if (counted_ < kStartLimit && on_the_clock_ < kWallLimit) return Action::kNone;
      begin_end(now, Cause::kDidNotStart, started_at_);
      return Action::kEnd;
    case Phase::kRunning:
      // With no probe out, this tick sends one and starts both counts from zero; answered() clears
      // asked_at_, so the tick after an answer asks again.
      if (!asked_at_) {
        asked_at_ = now;
        counted_ = on_the_clock_ = Clock::duration::zero();
        ++probe_serial_;
        return Action::kAsk;
      }
      counted_ += counts;
      on_the_clock_ += passed;
      if (counted_ < kAnswerLimit && on_the_clock_ < kWallLimit) return Action::kNone;
      begin_end(now, Cause::kStoppedAnswering, *asked_at_);
      return Action::kEnd;
    case Phase::kEnding:
      return now - end_asked_at_ >= kTakeAsEndedAfter ? Action::kTakeAsEnded : Action::kNone;
  }
  return Action::kNone;
}

void WebProcessPolicy::answered(std::uint64_t serial) {
  if (phase_ == Phase::kRunning && serial == probe_serial_) asked_at_.reset();
}

void WebProcessPolicy::restart_wait() {
  counted_ = on_the_clock_ = Clock::duration::zero();
  asked_at_.reset();
}

void WebProcessPolicy::begin_end(Clock::time_point now, Cause cause, Clock::time_point stopped) {
  phase_ = Phase::kEnding;
  ending_cause_ = cause;
  end_asked_at_ = now;
  stopped_at_ = stopped;
  asked_at_.reset();
}

std::optional<WebProcessPolicy::End> WebProcessPolicy::ended(Clock::time_point now, Cause heard) {
  // No start since the last end: this is another window hearing the same end.
  if (phase_ == Phase::kStarting && !start_reported_) return std::nullopt;
  End end;
  Clock::time_point stopped = now;
  if (phase_ == Phase::kEnding) {
    end.cause = ending_cause_;
    stopped = stopped_at_;
    end.silent_for = whole_seconds(end_asked_at_ - stopped_at_);
  } else {
    end.cause = heard;
  }
  // A web process that hung stopped working when it stopped answering, or at its start.
  ends_in_a_row_ = stopped - started_at_ >= kSettled ? 1 : ends_in_a_row_ + 1;
  if (ends_in_a_row_ >= 2) {
    // Doublings are capped so the shift stays in range. Example: third end in a row gives 500 ms ×
    // 2 = 1000 ms; stopped 400 ms ago, the reload waits 600 ms.
    const int doublings = std::min(ends_in_a_row_ - 2, 16);
    const auto back_off = std::min(kFirstBackOff * (1 << doublings), kLongestBackOff);
    // The time the pet already stood still counts toward it.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - stopped);
    end.reload_after = std::max(back_off - waited, std::chrono::milliseconds(0));
  }
  if (with_extension_) {
    std::optional<std::string> why;
    if (end.cause == Cause::kDidNotStart) {
      why = "the page had not started " + std::to_string(end.silent_for.count()) +
            " s after its web process, which loads the web extension";
    } else if (!drew_) {
      why = "the web process ended before the page drew, with the web extension loaded";
    } else if (ends_in_a_row_ >= kEndsInARowWithExtension) {
      why = "the web process ended " + std::to_string(ends_in_a_row_) +
            " times in a row, each within " + std::to_string(kSettled.count()) +
            " s of its start, with the web extension loaded";
    }
    // The reason is only given the first time the extension is left out.
    if (why && leave_out_extension()) end.leave_out_why = *why + "; it is left out from now on";
  }
  // The windows load their pages again after the wait: the next web process is awaited from then.
  phase_ = Phase::kStarting;
  start_reported_ = false;
  // The next start's wait counts only after the reload delay.
  count_from_ = now + end.reload_after;
  started_at_ = count_from_;
  with_extension_ = false;
  drew_ = false;
  restart_wait();
  if (start_while_ending_) {
    const auto [at, with_extension] = *start_while_ending_;
    start_while_ending_.reset();
    // A start heard before now is replayed at now, so no time before this end counts against it.
    starting(std::max(at, now), with_extension);
  }
  return end;
}

}  // namespace nibblet::framework
