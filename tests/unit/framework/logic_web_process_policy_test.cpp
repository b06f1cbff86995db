// What follows an end of the shared web process, a start whose page does not come up, or a web
// process that stops answering.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/web_process_policy.h"

namespace nibblet::framework {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = WebProcessPolicy::Clock;

const std::string kEndedBeforeDrawing =
    "the web process ended before the page drew, with the web extension loaded; it is left out "
    "from now on";

TEST(WebProcessPolicy, AnEndBeforeThePageDrewLeavesTheExtensionOutOnce) {
  WebProcessPolicy policy(true);
  const Clock::time_point t0{};
  policy.starting(t0, true);
  policy.page_started();  // the bridge came up, no frame yet
  const WebProcessPolicy::AfterEnd first = policy.ended(t0 + seconds(1));
  EXPECT_EQ(first.leave_out_why.value_or("(kept)"), kEndedBeforeDrawing);
  EXPECT_EQ(first.reload_after, milliseconds(0));
  EXPECT_FALSE(policy.extension_wanted());
  // The other window hears the same end: the same wait, nothing more to say.
  const WebProcessPolicy::AfterEnd second = policy.ended(t0 + seconds(1));
  EXPECT_FALSE(second.leave_out_why);
  EXPECT_EQ(second.reload_after, first.reload_after);
  // Without the extension an end before drawing has nothing to leave out.
  policy.starting(t0 + seconds(2), false);
  EXPECT_FALSE(policy.ended(t0 + seconds(3)).leave_out_why);
}

TEST(WebProcessPolicy, EndsInARowBackOffAndTheThirdWithTheExtensionLeavesItOut) {
  WebProcessPolicy policy(true);
  Clock::time_point now{};
  std::vector<milliseconds> waits;
  std::vector<bool> left_out;
  for (int end = 0; end < 3; ++end) {
    policy.starting(now, policy.extension_wanted());
    policy.page_drew();
    now += seconds(5);
    const WebProcessPolicy::AfterEnd after = policy.ended(now);
    waits.push_back(after.reload_after);
    left_out.push_back(after.leave_out_why.has_value());
    now += after.reload_after;
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(0), milliseconds(500), seconds(1)}));
  EXPECT_EQ(left_out, (std::vector<bool>{false, false, true}));
  // Without the extension the row goes on backing off, up to the longest wait.
  for (int end = 0; end < 12; ++end) {
    policy.starting(now, false);
    now += seconds(1);
    const WebProcessPolicy::AfterEnd after = policy.ended(now);
    EXPECT_FALSE(after.leave_out_why);
    waits.push_back(after.reload_after);
  }
  EXPECT_EQ(waits[3], seconds(2));
  EXPECT_EQ(waits.back(), WebProcessPolicy::kLongestBackOff);
  // A web process that ran longer than kSettled starts a new row: reloaded at once.
  policy.starting(now, false);
  EXPECT_EQ(policy.ended(now + WebProcessPolicy::kSettled).reload_after, milliseconds(0));
}

TEST(WebProcessPolicy, EndsFarApartKeepTheExtension) {
  WebProcessPolicy policy(true);
  Clock::time_point now{};
  for (int end = 0; end < 5; ++end) {
    policy.starting(now, true);
    policy.page_drew();
    now += WebProcessPolicy::kSettled + seconds(1);
    const WebProcessPolicy::AfterEnd after = policy.ended(now);
    EXPECT_FALSE(after.leave_out_why) << end;
    EXPECT_EQ(after.reload_after, milliseconds(0)) << end;
  }
  EXPECT_TRUE(policy.extension_wanted());
}

TEST(WebProcessPolicy, AStartWhosePageDoesNotComeUpIsEndedOnPurposeWithoutTheExtension) {
  WebProcessPolicy policy(true);
  const Clock::time_point t0{};
  policy.starting(t0, true);
  const std::optional<std::string> why = policy.start_overdue();
  ASSERT_TRUE(why);
  EXPECT_EQ(*why,
            "the page had not started 40 s after its web process, which loads the web extension; "
            "it is left out from now on");
  EXPECT_TRUE(policy.ending_on_purpose());
  EXPECT_FALSE(policy.extension_wanted());
  EXPECT_FALSE(policy.start_overdue());  // once
  // The end it causes is no crash: reloaded at once, no second reason.
  const WebProcessPolicy::AfterEnd after = policy.ended(t0 + seconds(41));
  EXPECT_EQ(after.reload_after, milliseconds(0));
  EXPECT_FALSE(after.leave_out_why);
  policy.starting(t0 + seconds(42), false);
  EXPECT_FALSE(policy.ending_on_purpose());
}

TEST(WebProcessPolicy, AStartWhosePageCameUpOrWithoutTheExtensionIsLeftAlone) {
  for (const bool with_extension : {true, false}) {
    WebProcessPolicy policy(true);
    policy.starting(Clock::time_point{}, with_extension);
    if (with_extension) policy.page_started();
    EXPECT_FALSE(policy.start_overdue()) << with_extension;
    EXPECT_FALSE(policy.ending_on_purpose()) << with_extension;
    EXPECT_TRUE(policy.extension_wanted()) << with_extension;
  }
}

// The answer watch, step by step: ticks every kAskEvery while a page runs, answers to probes, ends.
struct WatchStep {
  enum Kind { kTick, kAnswerLast, kAnswerEarlier, kEndAndStart } kind;
  int at_s = 0;                                                   // the tick's or end's time
  WebProcessPolicy::Watch want = WebProcessPolicy::Watch::kWait;  // a tick's answer
};

struct WatchCase {
  const char* name;
  std::vector<WatchStep> steps;
  std::optional<seconds> unanswered_for;  // after the last step
};

// The ticks from `from` to `to` s (both in), every kAskEvery, that wait for the probe out.
std::vector<WatchStep> waiting(int from, int to) {
  std::vector<WatchStep> ticks;
  for (int at = from; at <= to; at += static_cast<int>(WebProcessPolicy::kAskEvery.count())) {
    ticks.push_back({WatchStep::kTick, at});
  }
  return ticks;
}

std::vector<WatchStep> then(std::vector<WatchStep> steps, const std::vector<WatchStep>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

TEST(WebProcessPolicy, TheAnswerWatchEndsAWebProcessThatHasNotAnsweredForTheLimit) {
  using enum WebProcessPolicy::Watch;
  using enum WatchStep::Kind;
  const int limit = static_cast<int>(WebProcessPolicy::kAnswerLimit.count());
  const seconds limit_s = WebProcessPolicy::kAnswerLimit;
  const std::vector<WatchCase> cases = {
      {"answered probes keep it",
       {{kTick, 0, kAsk},
        {kAnswerLast},
        {kTick, 2, kAsk},
        {kTick, 4, kWait},
        {kAnswerLast},
        {kTick, 6, kAsk},
        {kAnswerLast},
        {kTick, 60, kAsk}},
       std::nullopt},
      {"unanswered for the limit, ended once",
       then(then({{kTick, 0, kAsk}}, waiting(2, limit - 2)),
            then({{kTick, limit, kEnd}}, waiting(limit + 2, limit + 6))),
       limit_s},
      {"a tick that comes late counts the whole time",
       then(then({{kTick, 0, kAsk}}, waiting(2, limit - 2)), {{kTick, limit + 1, kEnd}}),
       limit_s + seconds(1)},
      {"an answer to an earlier probe does not count",
       then(then({{kTick, 0, kAsk}, {kAnswerLast}, {kTick, 2, kAsk}, {kAnswerEarlier}},
                 waiting(4, limit)),
            {{kTick, limit + 2, kEnd}}),
       limit_s},
      {"the program's own loop stood still: the wait starts again",
       then(then({{kTick, 0, kAsk}}, waiting(2 * limit, 3 * limit - 2)),
            {{kTick, 3 * limit, kEnd}}),
       limit_s},
      {"an end forgets the probe: the next page is asked afresh",
       then(then({{kTick, 0, kAsk}, {kTick, 2}, {kEndAndStart, 3}, {kTick, 4, kAsk}},
                 waiting(6, limit + 2)),
            {{kTick, limit + 4, kEnd}}),
       limit_s},
  };
  for (const WatchCase& c : cases) {
    WebProcessPolicy policy(true);
    const Clock::time_point t0{};
    policy.starting(t0, true);
    policy.page_drew();
    std::uint64_t earlier = 0;
    std::uint64_t last = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const WatchStep& step = c.steps[i];
      switch (step.kind) {
        case kTick: {
          const WebProcessPolicy::Watch got = policy.watch(t0 + seconds(step.at_s));
          EXPECT_EQ(got, step.want) << c.name << ", step " << i;
          if (got == kAsk) {
            EXPECT_NE(policy.probe_serial(), last) << c.name << ": a new probe, step " << i;
            earlier = last;
            last = policy.probe_serial();
          }
          break;
        }
        case kAnswerLast:
          policy.answered(last);
          break;
        case kAnswerEarlier:
          policy.answered(earlier);
          break;
        case kEndAndStart:
          policy.ended(t0 + seconds(step.at_s));
          policy.starting(t0 + seconds(step.at_s), true);
          policy.page_drew();
          break;
      }
    }
    EXPECT_EQ(policy.unanswered_for(), c.unanswered_for) << c.name;
    EXPECT_EQ(policy.ending_on_purpose(), c.unanswered_for.has_value()) << c.name;
  }
}

// Ends the running web process by the watch: ticks until it ends it, kAnswerLimit after asking.
void end_unanswered(WebProcessPolicy& policy, Clock::time_point& now) {
  ASSERT_EQ(policy.watch(now), WebProcessPolicy::Watch::kAsk);
  while (policy.watch(now += WebProcessPolicy::kAskEvery) != WebProcessPolicy::Watch::kEnd) {
    ASSERT_TRUE(policy.unanswered_for() == std::nullopt);
  }
}

TEST(WebProcessPolicy, HangsInARowCountAsEndsAndTheThirdWithTheExtensionLeavesItOut) {
  WebProcessPolicy policy(true);
  Clock::time_point now{};
  std::vector<milliseconds> waits;
  std::vector<std::string> reasons;
  for (int hang = 0; hang < 3; ++hang) {
    policy.starting(now, policy.extension_wanted());
    policy.page_drew();
    // It stops answering 40 s after its start and is ended more than 60 s after it: a row counts
    // from when it stopped answering.
    now += seconds(40);
    end_unanswered(policy, now);
    EXPECT_EQ(policy.unanswered_for(), WebProcessPolicy::kAnswerLimit);
    // Both windows hear the end as the program's own, the first decides.
    for (int window = 0; window < 2; ++window) {
      ASSERT_TRUE(policy.ending_on_purpose()) << hang << ", window " << window;
      const WebProcessPolicy::AfterEnd after = policy.ended(now);
      if (window == 0) {
        waits.push_back(after.reload_after);
        reasons.push_back(after.leave_out_why.value_or("(kept)"));
      } else {
        EXPECT_EQ(after.reload_after, waits.back());
        EXPECT_FALSE(after.leave_out_why);
      }
    }
    now += waits.back();
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(0), milliseconds(500), seconds(1)}));
  EXPECT_EQ(reasons, (std::vector<std::string>{
                         "(kept)", "(kept)",
                         "the web process ended 3 times in a row, each within 60 s of its start, "
                         "with the web extension loaded; it is left out from now on"}));
  EXPECT_FALSE(policy.extension_wanted());
  // The next web process starts afresh: not being ended, watched anew.
  policy.starting(now, false);
  EXPECT_FALSE(policy.ending_on_purpose());
  EXPECT_FALSE(policy.unanswered_for());
  EXPECT_EQ(policy.watch(now), WebProcessPolicy::Watch::kAsk);
}

TEST(WebProcessPolicy, AHangOnTheWebViewPathIsEndedAndItsEndHeardByEveryWindow) {
  // No start is reported on the web view's path: the end, heard, and a page that runs again in
  // the next web process close the hang.
  WebProcessPolicy policy(false);
  Clock::time_point now{};
  for (int hang = 0; hang < 2; ++hang) {
    end_unanswered(policy, now);
    EXPECT_EQ(policy.watch(now + seconds(1)), WebProcessPolicy::Watch::kWait);  // ending
    for (int window = 0; window < 2; ++window) {
      ASSERT_TRUE(policy.ending_on_purpose()) << hang << ", window " << window;
      const WebProcessPolicy::AfterEnd after = policy.ended(now);
      EXPECT_EQ(after.reload_after, milliseconds(0));
      EXPECT_FALSE(after.leave_out_why);
    }
    now += seconds(3);
    EXPECT_EQ(policy.watch(now), WebProcessPolicy::Watch::kAsk) << hang;
    EXPECT_FALSE(policy.ending_on_purpose()) << hang;
    EXPECT_FALSE(policy.unanswered_for()) << hang;
    policy.answered(policy.probe_serial());
    now += seconds(3);
  }
}

TEST(WebProcessPolicy, AStartThatIsOverdueAndAHangEndTheWebProcessOnce) {
  // Ended by the watch first: the start limit has nothing more to do.
  WebProcessPolicy hung(true);
  Clock::time_point now{};
  hung.starting(now, true);
  end_unanswered(hung, now);
  EXPECT_FALSE(hung.start_overdue());
  EXPECT_TRUE(hung.extension_wanted());
  EXPECT_EQ(hung.unanswered_for(), WebProcessPolicy::kAnswerLimit);
  // Ended for its start first: the watch waits for the end, which is reloaded at once.
  WebProcessPolicy overdue(true);
  overdue.starting(Clock::time_point{}, true);
  ASSERT_TRUE(overdue.start_overdue());
  EXPECT_EQ(overdue.watch(Clock::time_point{} + seconds(41)), WebProcessPolicy::Watch::kWait);
  EXPECT_FALSE(overdue.unanswered_for());
  EXPECT_EQ(overdue.ended(Clock::time_point{} + seconds(42)).reload_after, milliseconds(0));
}

}  // namespace
}  // namespace nibblet::framework
