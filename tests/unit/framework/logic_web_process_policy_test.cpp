// The watch over the shared web process's life: the start limit, the answer watch, the time that
// counts against them, an end the program asks for, and what follows an end. Limits are given in
// literal seconds: a change of one of them shows here.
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
using Action = WebProcessPolicy::Action;
using Cause = WebProcessPolicy::Cause;
using Clock = WebProcessPolicy::Clock;

constexpr Clock::time_point kT0{};

// Drives a policy through time: ticks every `every` from the last point reached, each reporting
// `waited` (time the program and its children waited for a CPU since the tick before).
struct Simulation {
  WebProcessPolicy policy{true};
  Clock::time_point now = kT0;

  // The watch ticks from the program's start on.
  Simulation() { policy.watch(now, Clock::duration::zero()); }
  double seconds_now() const { return std::chrono::duration<double>(now - kT0).count(); }

  // Ticks until one answers other than kNone, or until `until_s`; its time in s, or -1.
  double tick_until_action(double every_s, std::optional<double> waited_s, double until_s,
                           Action* got = nullptr) {
    const auto every = std::chrono::duration<double>(every_s);
    while (seconds_now() < until_s) {
      now += std::chrono::duration_cast<Clock::duration>(every);
      std::optional<Clock::duration> waited;
      if (waited_s) {
        waited =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*waited_s));
      }
      const Action action = policy.watch(now, waited);
      if (action != Action::kNone) {
        if (got) *got = action;
        return seconds_now();
      }
    }
    return -1;
  }
  // Ticks (every 2 s, nothing waited) until the policy asks for an answer; its time in s.
  double tick_until_asked() {
    Action action = Action::kNone;
    const double at = tick_until_action(2, 0.0, seconds_now() + 10, &action);
    EXPECT_EQ(action, Action::kAsk);
    return at;
  }
};

struct CountCase {
  const char* name;
  double every_s;                  // the ticks' spacing
  std::optional<double> waited_s;  // per tick
};

// Only the time in which the web process could have run counts, up to 300 s on the clock; a tick
// that comes late (the program's own loop stood still) counts nothing.
const std::vector<CountCase>& count_cases() {
  static const std::vector<CountCase> cases = {
      {"an idle machine", 2, 0.0},
      {"half of each stretch spent waiting for a CPU", 2, 1.0},
      {"every stretch spent waiting for a CPU: the clock's limit", 2, 2.0},
      {"waits not known: the whole time counts", 2, std::nullopt},
      {"the program's loop stood still between ticks", 5, 0.0},
  };
  return cases;
}

TEST(WebProcessPolicy, AStartWhosePageDoesNotComeUpIsEndedAfter40sItCouldRun) {
  const std::vector<double> want = {40, 80, 300, 40, -1};
  for (size_t i = 0; i < count_cases().size(); ++i) {
    const CountCase& c = count_cases()[i];
    Simulation run;
    run.policy.starting(run.now, true);
    Action action = Action::kNone;
    EXPECT_EQ(run.tick_until_action(c.every_s, c.waited_s, 600, &action), want[i]) << c.name;
    if (want[i] < 0) continue;
    EXPECT_EQ(action, Action::kEnd) << c.name;
    EXPECT_TRUE(run.policy.ending()) << c.name;
    EXPECT_EQ(run.policy.ending_cause(), Cause::kDidNotStart) << c.name;
  }
}

TEST(WebProcessPolicy, APageThatDoesNotAnswerIsEndedAfter30sItCouldRun) {
  const std::vector<double> want = {30, 60, 300, 30, -1};
  for (size_t i = 0; i < count_cases().size(); ++i) {
    const CountCase& c = count_cases()[i];
    Simulation run;
    run.policy.starting(run.now, true);
    run.policy.page_committed();
    run.policy.page_drew();
    const double asked = run.tick_until_asked();
    const std::uint64_t probe = run.policy.probe_serial();
    Action action = Action::kNone;
    const double ended = run.tick_until_action(c.every_s, c.waited_s, asked + 600, &action);
    EXPECT_EQ(ended < 0 ? -1 : ended - asked, want[i]) << c.name;
    EXPECT_EQ(run.policy.probe_serial(), probe) << c.name << ": asked again while unanswered";
    if (want[i] < 0) continue;
    EXPECT_EQ(action, Action::kEnd) << c.name;
    EXPECT_EQ(run.policy.ending_cause(), Cause::kStoppedAnswering) << c.name;
  }
}

TEST(WebProcessPolicy, AnswersKeepTheWebProcessAndOnlyTheLastProbeCounts) {
  Simulation run;
  run.policy.starting(run.now, false);
  run.policy.page_committed();
  // Answered every time, for ten minutes: asked at each tick, never ended.
  for (int i = 0; i < 300; ++i) {
    run.tick_until_asked();
    run.policy.answered(run.policy.probe_serial());
  }
  // An answer to the probe before the last does not count.
  const double asked = run.tick_until_asked();
  run.policy.answered(run.policy.probe_serial() - 1);
  EXPECT_EQ(run.tick_until_action(2, 0.0, asked + 100) - asked, 30);
}

TEST(WebProcessPolicy, AHangIsEndedAtAnyMomentOfTheWebProcesssLife) {
  struct Case {
    const char* name;
    bool committed;
    double hangs_after_s;  // answered until then
    double ended_at_s;
  };
  const std::vector<Case> cases = {
      // Asked at the tick after the last answer, ended 30 s after that.
      {"in its start-up", false, 0, 40},
      {"as its page comes up", true, 0, 2 + 30},
      {"65 s into its life", true, 65, 66 + 2 + 30},
      {"after an hour", true, 3600, 3600 + 2 + 30},
  };
  for (const Case& c : cases) {
    Simulation run;
    run.policy.starting(run.now, false);
    if (c.committed) run.policy.page_committed();
    while (c.committed && run.seconds_now() < c.hangs_after_s) {
      run.tick_until_asked();
      run.policy.answered(run.policy.probe_serial());
    }
    Action action = Action::kNone;
    // Every tick while it hangs: a probe (the first), then nothing until the end.
    double at = 0;
    do {
      action = Action::kNone;
      at = run.tick_until_action(2, 0.0, c.ended_at_s + 20, &action);
    } while (action == Action::kAsk);
    EXPECT_EQ(action, Action::kEnd) << c.name;
    EXPECT_EQ(at, c.ended_at_s) << c.name;
  }
}

TEST(WebProcessPolicy, AWebProcessWhosePagesAllWentIsAwaitedAsAtItsStart) {
  Simulation run;
  run.policy.starting(run.now, false);
  run.policy.page_committed();
  run.tick_until_asked();
  run.policy.answered(run.policy.probe_serial());
  // The window whose page ran was closed while the other's page had not come up: nothing to ask.
  run.policy.no_page_runs(run.now);
  const double gone = run.seconds_now();
  Action action = Action::kNone;
  EXPECT_EQ(run.tick_until_action(2, 0.0, gone + 100, &action) - gone, 40);
  EXPECT_EQ(action, Action::kEnd);
  EXPECT_EQ(run.policy.ending_cause(), Cause::kDidNotStart);
}

TEST(WebProcessPolicy, AnEndTheProgramAskedForThatIsNotHeardIsTakenAsComeAfter10s) {
  Simulation run;
  run.policy.starting(run.now, false);
  run.policy.page_committed();
  run.tick_until_asked();
  Action action = Action::kNone;
  const double ended = run.tick_until_action(2, 0.0, 100, &action);
  ASSERT_EQ(action, Action::kEnd);
  // Heavy load does not stretch this wait: the process was killed by then.
  EXPECT_EQ(run.tick_until_action(2, 2.0, 200, &action) - ended, 10);
  EXPECT_EQ(action, Action::kTakeAsEnded);
  const std::optional<WebProcessPolicy::End> end = run.policy.ended(run.now, Cause::kCrashed);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, Cause::kStoppedAnswering);
  EXPECT_EQ(end->silent_for, seconds(30));
  EXPECT_FALSE(run.policy.ending());
  // Waiting for the next start: the start limit runs, also when no start is ever reported.
  const double taken = run.seconds_now();
  EXPECT_EQ(run.tick_until_action(2, 0.0, 1000, &action) - taken, 40);
  EXPECT_EQ(action, Action::kEnd);
  EXPECT_EQ(run.policy.ending_cause(), Cause::kDidNotStart);
}

TEST(WebProcessPolicy, AnEndTheProgramAskedForKeepsItsCauseAndEveryWindowHearsItOnce) {
  for (const Cause heard : {Cause::kCrashed, Cause::kExceededMemoryLimit}) {
    Simulation run;
    run.policy.starting(run.now, true);
    run.policy.page_committed();
    run.policy.page_drew();
    run.tick_until_asked();
    run.tick_until_action(2, 0.0, 100);
    ASSERT_TRUE(run.policy.ending());
    // The process it killed reads as crashed to WebKit.
    const std::optional<WebProcessPolicy::End> first = run.policy.ended(run.now, heard);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cause, Cause::kStoppedAnswering);
    EXPECT_EQ(first->reload_after, milliseconds(0));
    EXPECT_FALSE(first->leave_out_why);
    // The other window's news of the same end, and any before the next start: nothing.
    EXPECT_FALSE(run.policy.ended(run.now, heard));
    EXPECT_FALSE(run.policy.ended(run.now + seconds(1), heard));
    // A crash of the next web process is its own end.
    run.policy.starting(run.now + seconds(2), true);
    const std::optional<WebProcessPolicy::End> next = run.policy.ended(run.now + seconds(3), heard);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->cause, heard);
  }
}

TEST(WebProcessPolicy, ExtensionLeftOutWhenItsWebProcessCannotWork) {
  struct Case {
    const char* name;
    bool with_extension;
    bool committed;
    bool drew;
    std::optional<std::string> why;
  };
  const std::string later = "; it is left out from now on";
  const std::vector<Case> cases = {
      {"crashed before the page drew", true, true, false,
       "the web process ended before the page drew, with the web extension loaded" + later},
      {"the page did not come up", true, false, false,
       "the page had not started 40 s after its web process, which loads the web extension" +
           later},
      {"crashed after drawing, once", true, true, true, std::nullopt},
      {"without the extension", false, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Simulation run;
    run.policy.starting(run.now, c.with_extension);
    if (c.committed) run.policy.page_committed();
    if (c.drew) run.policy.page_drew();
    if (!c.committed) run.tick_until_action(2, 0.0, 100);
    const std::optional<WebProcessPolicy::End> end =
        run.policy.ended(run.now + seconds(1), Cause::kCrashed);
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->leave_out_why, c.why) << c.name;
    EXPECT_EQ(run.policy.extension_wanted(), !c.why.has_value()) << c.name;
  }
}

// Ends that keep coming, each `every_s` after its web process started (a hang or a crash that
// comes back): the reload waits and the end that leaves the extension out.
struct RowCase {
  const char* name;
  Cause cause;
  double every_s;
  std::vector<milliseconds> waits;  // of the first ends
  int leaves_out_at;                // the end (1-based) that leaves the extension out; 0: none
};

TEST(WebProcessPolicy, EndsThatKeepComingBackOffAndLeaveTheExtensionOut) {
  const std::vector<RowCase> cases = {
      {"a crash 5 s into every web process",
       Cause::kCrashed,
       5,
       {milliseconds(0), milliseconds(500), seconds(1), seconds(2), seconds(4), seconds(8),
        seconds(16), seconds(30), seconds(30)},
       3},
      {"a crash 65 s into every web process",
       Cause::kCrashed,
       65,
       {milliseconds(0), milliseconds(500), seconds(1), seconds(2)},
       3},
      // The pet already stood still for 30 s, longer than any back-off.
      {"a hang 65 s into every web process",
       Cause::kStoppedAnswering,
       65,
       {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0)},
       3},
      {"a crash 299 s into every web process",
       Cause::kCrashed,
       299,
       {milliseconds(0), milliseconds(500), seconds(1)},
       3},
      {"a crash 301 s into every web process",
       Cause::kCrashed,
       301,
       {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0)},
       0},
  };
  for (const RowCase& c : cases) {
    Simulation run;
    std::vector<milliseconds> waits;
    int left_out_at = 0;
    for (size_t end = 0; end < c.waits.size(); ++end) {
      run.policy.starting(run.now, run.policy.extension_wanted());
      run.policy.page_committed();
      run.policy.page_drew();
      std::optional<WebProcessPolicy::End> after;
      if (c.cause == Cause::kStoppedAnswering) {
        // Answers until then, is ended 30 s after the probe it leaves unanswered.
        const double hangs_at = run.seconds_now() + c.every_s;
        while (run.seconds_now() < hangs_at) {
          run.tick_until_asked();
          run.policy.answered(run.policy.probe_serial());
        }
        run.tick_until_asked();
        Action action = Action::kNone;
        run.tick_until_action(2, 0.0, run.seconds_now() + 100, &action);
        ASSERT_EQ(action, Action::kEnd) << c.name;
        after = run.policy.ended(run.now, Cause::kCrashed);
      } else {
        run.now +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.every_s));
        after = run.policy.ended(run.now, c.cause);
      }
      ASSERT_TRUE(after) << c.name;
      waits.push_back(after->reload_after);
      if (after->leave_out_why && !left_out_at) left_out_at = static_cast<int>(end) + 1;
      run.now += after->reload_after;
    }
    EXPECT_EQ(waits, c.waits) << c.name;
    EXPECT_EQ(left_out_at, c.leaves_out_at) << c.name;
  }
}

TEST(WebProcessPolicy, TheThirdEndInARowSaysWhy) {
  Simulation run;
  std::optional<std::string> why;
  for (int end = 0; end < 3; ++end) {
    run.policy.starting(run.now, run.policy.extension_wanted());
    run.policy.page_committed();
    run.policy.page_drew();
    run.now += seconds(65);
    why = run.policy.ended(run.now, Cause::kCrashed)->leave_out_why;
  }
  EXPECT_EQ(why.value_or("(kept)"),
            "the web process ended 3 times in a row, each within 300 s of its start, with the web "
            "extension loaded; it is left out from now on");
}

TEST(WebProcessPolicy, AStartReportedWhileTheProgramEndsTheLastOneCountsAfterThatEnd) {
  Simulation run;
  run.policy.starting(run.now, true);
  run.policy.page_committed();
  run.tick_until_asked();
  run.tick_until_action(2, 0.0, 100);
  ASSERT_TRUE(run.policy.ending());
  run.policy.starting(run.now + seconds(1), false);
  EXPECT_TRUE(run.policy.ending());  // the end asked for is still awaited
  ASSERT_TRUE(run.policy.ended(run.now + seconds(2), Cause::kCrashed));
  // The new web process is the one watched: its crash is an end of its own, not the other
  // windows' news of the last one.
  EXPECT_TRUE(run.policy.ended(run.now + seconds(3), Cause::kCrashed));
}

}  // namespace
}  // namespace nibblet::framework
