// What follows an end of the shared web process, or a start whose page does not come up.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "framework/web_process_restarts.h"

namespace nibblet::framework {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = WebProcessRestarts::Clock;

const std::string kEndedBeforeDrawing =
    "the web process ended before the page drew, with the web extension loaded; it is left out "
    "from now on";

TEST(WebProcessRestarts, AnEndBeforeThePageDrewLeavesTheExtensionOutOnce) {
  WebProcessRestarts restarts(true);
  const Clock::time_point t0{};
  restarts.starting(t0, true);
  restarts.page_started();  // the bridge came up, no frame yet
  const WebProcessRestarts::AfterEnd first = restarts.ended(t0 + seconds(1));
  EXPECT_EQ(first.leave_out_why.value_or("(kept)"), kEndedBeforeDrawing);
  EXPECT_EQ(first.reload_after, milliseconds(0));
  EXPECT_FALSE(restarts.extension_wanted());
  // The other window hears the same end: the same wait, nothing more to say.
  const WebProcessRestarts::AfterEnd second = restarts.ended(t0 + seconds(1));
  EXPECT_FALSE(second.leave_out_why);
  EXPECT_EQ(second.reload_after, first.reload_after);
  // Without the extension an end before drawing has nothing to leave out.
  restarts.starting(t0 + seconds(2), false);
  EXPECT_FALSE(restarts.ended(t0 + seconds(3)).leave_out_why);
}

TEST(WebProcessRestarts, EndsInARowBackOffAndTheThirdWithTheExtensionLeavesItOut) {
  WebProcessRestarts restarts(true);
  Clock::time_point now{};
  std::vector<milliseconds> waits;
  std::vector<bool> left_out;
  for (int end = 0; end < 3; ++end) {
    restarts.starting(now, restarts.extension_wanted());
    restarts.page_drew();
    now += seconds(5);
    const WebProcessRestarts::AfterEnd after = restarts.ended(now);
    waits.push_back(after.reload_after);
    left_out.push_back(after.leave_out_why.has_value());
    now += after.reload_after;
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(0), milliseconds(500), seconds(1)}));
  EXPECT_EQ(left_out, (std::vector<bool>{false, false, true}));
  // Without the extension the row goes on backing off, up to the longest wait.
  for (int end = 0; end < 12; ++end) {
    restarts.starting(now, false);
    now += seconds(1);
    const WebProcessRestarts::AfterEnd after = restarts.ended(now);
    EXPECT_FALSE(after.leave_out_why);
    waits.push_back(after.reload_after);
  }
  EXPECT_EQ(waits[3], seconds(2));
  EXPECT_EQ(waits.back(), WebProcessRestarts::kLongestBackOff);
  // A web process that ran longer than kSettled starts a new row: reloaded at once.
  restarts.starting(now, false);
  EXPECT_EQ(restarts.ended(now + WebProcessRestarts::kSettled).reload_after, milliseconds(0));
}

TEST(WebProcessRestarts, EndsFarApartKeepTheExtension) {
  WebProcessRestarts restarts(true);
  Clock::time_point now{};
  for (int end = 0; end < 5; ++end) {
    restarts.starting(now, true);
    restarts.page_drew();
    now += WebProcessRestarts::kSettled + seconds(1);
    const WebProcessRestarts::AfterEnd after = restarts.ended(now);
    EXPECT_FALSE(after.leave_out_why) << end;
    EXPECT_EQ(after.reload_after, milliseconds(0)) << end;
  }
  EXPECT_TRUE(restarts.extension_wanted());
}

TEST(WebProcessRestarts, AStartWhosePageDoesNotComeUpIsEndedOnPurposeWithoutTheExtension) {
  WebProcessRestarts restarts(true);
  const Clock::time_point t0{};
  restarts.starting(t0, true);
  const std::optional<std::string> why = restarts.start_overdue();
  ASSERT_TRUE(why);
  EXPECT_EQ(*why,
            "the page had not started 40 s after its web process, which loads the web extension; "
            "it is left out from now on");
  EXPECT_TRUE(restarts.ending_on_purpose());
  EXPECT_FALSE(restarts.extension_wanted());
  EXPECT_FALSE(restarts.start_overdue());  // once
  // The end it causes is no crash: reloaded at once, no second reason.
  const WebProcessRestarts::AfterEnd after = restarts.ended(t0 + seconds(41));
  EXPECT_EQ(after.reload_after, milliseconds(0));
  EXPECT_FALSE(after.leave_out_why);
  restarts.starting(t0 + seconds(42), false);
  EXPECT_FALSE(restarts.ending_on_purpose());
}

TEST(WebProcessRestarts, AStartWhosePageCameUpOrWithoutTheExtensionIsLeftAlone) {
  for (const bool with_extension : {true, false}) {
    WebProcessRestarts restarts(true);
    restarts.starting(Clock::time_point{}, with_extension);
    if (with_extension) restarts.page_started();
    EXPECT_FALSE(restarts.start_overdue()) << with_extension;
    EXPECT_FALSE(restarts.ending_on_purpose()) << with_extension;
    EXPECT_TRUE(restarts.extension_wanted()) << with_extension;
  }
}

}  // namespace
}  // namespace nibblet::framework
