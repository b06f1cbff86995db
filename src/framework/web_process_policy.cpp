#include "framework/web_process_policy.h"

#include <algorithm>

namespace nibblet::framework {

bool WebProcessPolicy::leave_out_extension() {
  const bool first = wanted_;
  wanted_ = false;
  return first;
}

void WebProcessPolicy::starting(Clock::time_point now, bool with_extension) {
  running_ = true;
  running_with_extension_ = with_extension;
  started_page_ = false;
  drew_ = false;
  ending_on_purpose_ = false;
  started_at_ = now;
  asked_at_.reset();
  last_watch_.reset();
  unanswered_for_.reset();
  unanswered_end_heard_ = false;
}

void WebProcessPolicy::page_started() {
  started_page_ = true;
}

void WebProcessPolicy::page_drew() {
  started_page_ = true;
  drew_ = true;
}

WebProcessPolicy::Watch WebProcessPolicy::watch(Clock::time_point now) {
  if (unanswered_for_) {
    // Until its end has been heard the web process is being ended; after it a page runs in a new
    // one, which is watched afresh.
    if (!unanswered_end_heard_) return Watch::kWait;
    unanswered_for_.reset();
    unanswered_end_heard_ = false;
  }
  if (ending_on_purpose_) return Watch::kWait;
  // A tick this late means that the program's own main loop stood still (stopped, or starved): an
  // answer may be waiting in it, so the wait starts again.
  const bool stalled = last_watch_ && now - *last_watch_ > 2 * kAskEvery;
  last_watch_ = now;
  if (!asked_at_) {
    asked_at_ = now;
    ++probe_serial_;
    return Watch::kAsk;
  }
  if (stalled) asked_at_ = now;
  if (now - *asked_at_ < kAnswerLimit) return Watch::kWait;
  unanswered_for_ = std::chrono::duration_cast<std::chrono::seconds>(now - *asked_at_);
  asked_at_.reset();
  return Watch::kEnd;
}

void WebProcessPolicy::answered(std::uint64_t serial) {
  if (serial == probe_serial_) asked_at_.reset();
}

std::optional<std::string> WebProcessPolicy::start_overdue() {
  if (!running_ || !running_with_extension_ || started_page_ || ending_on_purpose()) {
    return std::nullopt;
  }
  ending_on_purpose_ = true;
  if (!leave_out_extension()) return std::nullopt;
  return "the page had not started " + std::to_string(kStartLimit.count()) +
         " s after its web process, which loads the web extension; it is left out from now on";
}

WebProcessPolicy::AfterEnd WebProcessPolicy::ended(Clock::time_point now) {
  asked_at_.reset();
  if (unanswered_for_) unanswered_end_heard_ = true;
  if (!running_) return {last_wait_, std::nullopt};
  running_ = false;
  AfterEnd after;
  if (ending_on_purpose_) {
    last_wait_ = after.reload_after;
    return after;
  }
  // A web process that hung stopped working when it stopped answering.
  const Clock::time_point stopped = now - unanswered_for_.value_or(std::chrono::seconds(0));
  ends_in_a_row_ = stopped - started_at_ >= kSettled ? 1 : ends_in_a_row_ + 1;
  if (ends_in_a_row_ >= 2) {
    const int doublings = std::min(ends_in_a_row_ - 2, 16);
    after.reload_after = std::min(kFirstBackOff * (1 << doublings), kLongestBackOff);
  }
  last_wait_ = after.reload_after;
  if (!running_with_extension_) return after;
  std::optional<std::string> why;
  if (!drew_) {
    why = "the web process ended before the page drew, with the web extension loaded";
  } else if (ends_in_a_row_ >= kEndsInARowWithExtension) {
    why = "the web process ended " + std::to_string(ends_in_a_row_) +
          " times in a row, each within " + std::to_string(kSettled.count()) +
          " s of its start, with the web extension loaded";
  }
  if (why && leave_out_extension()) after.leave_out_why = *why + "; it is left out from now on";
  return after;
}

}  // namespace nibblet::framework
