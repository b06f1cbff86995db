// The Linux guard: a second process (forked) finds the lock held, signals the FIFO and ends as a
// second copy; signals given while one is pending collapse into one wake-up.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

// Runs the guard in a child process; answers 7 for "second copy without an event".
int guard_in_child() {
  pid_t child = fork();
  if (child == 0) {
    auto outcome = nibblet::platform::take_single_instance_guard();
    _exit(outcome.second_copy && !outcome.event ? 7 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstanceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("nibblet-guard-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

}  // namespace

TEST_F(SingleInstanceGuard, SecondCopySignalsTheFirstAndEnds) {
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(guard_in_child(), 7);
    auto woke = std::async(std::launch::async, [&] { return first.event->wait(); });
    ASSERT_EQ(woke.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(woke.get());
  }
}

TEST_F(SingleInstanceGuard, SignalsGivenWhilePendingCollapse) {
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_NE(first.event, nullptr);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_TRUE(first.event->wait());
  // Nothing is left pending: a second wait blocks until the next signal.
  auto again = std::async(std::launch::async, [&] { return first.event->wait(); });
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_EQ(again.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(SingleInstanceGuard, StaleFifoFromAnEndedCopyIsReused) {
  // A previous copy that ended leaves its FIFO behind without a reader: a later copy is a first
  // copy and its event works.
  pid_t child = fork();
  if (child == 0) {
    auto outcome = nibblet::platform::take_single_instance_guard();
    _exit(outcome.second_copy || !outcome.event ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_TRUE(first.event->wait());
}
