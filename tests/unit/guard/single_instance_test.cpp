// The Linux guard: a second process (forked) finds the name held, signals the first copy and ends
// as a second copy; signals given while one is pending collapse into one wake-up; nothing that
// another user or an old run leaves behind opens or holds the guard.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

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
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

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

TEST_F(SingleInstanceGuard, AnEndedCopyLeavesNothingThatHoldsTheGuard) {
  for (int run = 0; run < 2; ++run) {
    pid_t child = fork();
    if (child == 0) {
      auto outcome = nibblet::platform::take_single_instance_guard();
      _exit(outcome.second_copy || !outcome.event ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// What a previous run or another user may leave in the runtime folder; none of it may let a second
// copy run.
struct LeftBehind {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> plant;
};

class GuardWith : public SingleInstanceGuard, public ::testing::WithParamInterface<LeftBehind> {};

TEST_P(GuardWith, StillLetsOnlyOneCopyRun) {
  GetParam().plant(folder_);
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);
  for (int copy = 0; copy < 5; ++copy) EXPECT_EQ(guard_in_child(), 7) << "copy " << copy;
  EXPECT_TRUE(first.event->wait());
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, GuardWith,
    ::testing::Values(
        LeftBehind{"LockFileNamePlantedAsSymlink",
                   [](const std::filesystem::path& folder) {
                     const std::string uid = std::to_string(getuid());
                     std::filesystem::create_symlink(
                         "/nonexistent/lock", folder / ("com.nibblet.app.startup-guard-" + uid));
                     std::filesystem::create_symlink(
                         "/dev/null", folder / ("com.nibblet.app.open-settings-" + uid));
                   }},
        LeftBehind{"FolderNotWritable",
                   [](const std::filesystem::path& folder) {
                     std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
                   }},
        LeftBehind{"FolderMissing",
                   [](const std::filesystem::path& folder) {
                     setenv("XDG_RUNTIME_DIR", (folder / "missing").c_str(), 1);
                   }},
        LeftBehind{"NoRuntimeFolderNoSessionBus",
                   [](const std::filesystem::path&) {
                     unsetenv("XDG_RUNTIME_DIR");
                     unsetenv("DBUS_SESSION_BUS_ADDRESS");
                     // Still this test's own session: the display names it.
                     setenv("DISPLAY", (":nibblet-test-" + std::to_string(getpid())).c_str(), 1);
                   }}),
    [](const ::testing::TestParamInfo<LeftBehind>& info) { return info.param.name; });

// Another user's process that binds and listens on a name before us (as root, a child that
// becomes the user nobody); it answers once its socket stands.
pid_t squat_as_nobody(const std::string& name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0)
      _exit(1);
    const char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  const bool stood = read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  if (!stood) {
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

TEST_F(SingleInstanceGuard, ANameHeldByAnotherUserIsSkippedNotObeyed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const pid_t squatter = squat_as_nobody(nibblet::platform::single_instance_socket_name(0));
  ASSERT_GT(squatter, 0);
  auto first = nibblet::platform::take_single_instance_guard();
  EXPECT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_TRUE(first.event->wait());

  // A connection from another user is no signal.
  const std::string name = nibblet::platform::single_instance_socket_name(1);
  pid_t stranger = fork();
  if (stranger == 0) {
    if (setuid(65534) != 0) _exit(1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(stranger, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto woke = std::async(std::launch::async, [&] { return first.event->wait(); });
  EXPECT_EQ(woke.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(guard_in_child(), 7);
  EXPECT_EQ(woke.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
}
