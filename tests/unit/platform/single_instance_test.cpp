// The Linux guard: a second process (forked) finds the name held, signals the first copy and ends
// as a second copy; signals given while one is pending collapse into one wake-up; nothing that
// another user or an old run leaves behind opens or holds the guard, and nothing another user
// does keeps the program from starting.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/name_squatter.h"

namespace {

// Runs the guard in a child process; answers 7 for "second copy without an event", 8 for "first
// copy with an event" and 9 for "running without a guard".
int guard_in_child() {
  pid_t child = fork();
  if (child == 0) {
    auto outcome = nibblet::platform::take_single_instance_guard();
    if (outcome.second_copy) _exit(outcome.event ? 1 : 7);
    _exit(outcome.event ? 8 : 9);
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
    // A private runtime folder, as the session manager makes it.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    // Where copies without a runtime folder keep their lock: this test's own.
    std::filesystem::create_directories(folder_ / "cache");
    std::filesystem::permissions(folder_ / "cache", std::filesystem::perms::owner_all);
    setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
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
    // The first run's socket is still in the folder: nothing listens there any more.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
  }
}

// Gives the runtime folder this mode.
std::function<void(const std::filesystem::path&)> folder_mode(std::filesystem::perms mode) {
  return
      [mode](const std::filesystem::path& folder) { std::filesystem::permissions(folder, mode); };
}

// Starts `copies` processes that take the guard at the same instant, runs `meanwhile` in this
// process as they start, and answers what each became: 'F' a first copy (with an event), 'S' a
// second copy, '?' neither. A first copy holds the guard until every copy has answered.
std::string guard_in_copies_started_together(int copies, const std::function<void()>& meanwhile) {
  int start[2], results[2];
  if (pipe(start) != 0 || pipe(results) != 0) return "";
  std::vector<pid_t> children;
  for (int copy = 0; copy < copies; ++copy) {
    const pid_t child = fork();
    if (child == 0) {
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 0) _exit(1);  // all of them run on when the pipe closes
      auto outcome = nibblet::platform::take_single_instance_guard();
      const char kind = outcome.event ? 'F' : outcome.second_copy ? 'S' : '?';
      if (write(results[1], &kind, 1) != 1) _exit(1);
      for (;;) pause();
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  meanwhile();
  close(results[1]);
  std::string kinds;
  for (char kind = 0;
       kinds.size() < static_cast<size_t>(copies) && read(results[0], &kind, 1) == 1;)
    kinds += kind;
  close(results[0]);
  for (pid_t child : children) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return kinds;
}

// Copies that start together while a socket of an ended run is in the folder: only one of them
// may take it for stale and become the first copy.
TEST_F(SingleInstanceGuard, CopiesStartingTogetherOverALeftSocketLetOneRun) {
  ASSERT_EQ(guard_in_child(), 8);  // a run that took the guard and ended without a word
  constexpr int kCopies = 8;
  const std::string kinds = guard_in_copies_started_together(kCopies, [] {});
  ASSERT_EQ(kinds.size(), static_cast<size_t>(kCopies));
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'F'), 1) << kinds;
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'S'), kCopies - 1) << kinds;
}

// The runtime folder's state is read once at start: it can change between the first copy's start
// and a later one's (the desktop's own libraries create a missing folder with mode 0700), so the
// two may see it differently. The later copy must still find the first.
struct FolderChange {
  const char* name;
  bool needs_root;
  std::function<void(const std::filesystem::path& folder)> before_first;
  std::function<void(const std::filesystem::path& folder)> after_first;
};

void PrintTo(const FolderChange& row, std::ostream* out) {
  *out << row.name;
}

// Points XDG_RUNTIME_DIR at a folder that does not exist yet.
void name_missing_folder(const std::filesystem::path& folder) {
  setenv("XDG_RUNTIME_DIR", (folder / "later").c_str(), 1);
}

// Creates that folder as the libraries do: mode 0700, the user's own.
void make_missing_folder(const std::filesystem::path& folder) {
  ASSERT_EQ(mkdir((folder / "later").c_str(), 0700), 0);
  ASSERT_EQ(chmod((folder / "later").c_str(), 0700), 0);
}

class GuardAfter : public SingleInstanceGuard,
                   public ::testing::WithParamInterface<FolderChange> {};

TEST_P(GuardAfter, ALaterCopyFindsTheFirst) {
  if (GetParam().needs_root && geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  GetParam().before_first(folder_);
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_FALSE(first.second_copy);
  ASSERT_NE(first.event, nullptr);
  GetParam().after_first(folder_);
  for (int copy = 0; copy < 2; ++copy) {
    ASSERT_EQ(guard_in_child(), 7) << "copy " << copy;  // else nothing would wake the first
    auto woke = std::async(std::launch::async, [&] { return first.event->wait(); });
    ASSERT_EQ(woke.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(woke.get());
  }
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, GuardAfter,
    ::testing::Values(
        FolderChange{"FolderAppears", false, name_missing_folder, make_missing_folder},
        FolderChange{
            "FolderStopsBeingPrivate", false, [](const std::filesystem::path&) {},
            folder_mode(std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec)},
        // Another user made the folder first: it is not ours, and no copy uses it.
        FolderChange{"FolderAppearsAsAnotherUsers", true, name_missing_folder,
                     [](const std::filesystem::path& folder) {
                       make_missing_folder(folder);
                       ASSERT_EQ(chown((folder / "later").c_str(), 65534, 65534), 0);
                     }}),
    [](const ::testing::TestParamInfo<FolderChange>& info) { return info.param.name; });

// Copies that start together while the runtime folder is being made: some see it, some do not,
// and still exactly one runs. Each round waits a little longer before making the folder.
TEST_F(SingleInstanceGuard, CopiesStartingWhileTheFolderIsMadeLetOneRun) {
  constexpr int kCopies = 8;
  for (int round = 0; round < 12; ++round) {
    const std::filesystem::path later = folder_ / ("later-" + std::to_string(round));
    setenv("XDG_RUNTIME_DIR", later.c_str(), 1);
    const std::string kinds = guard_in_copies_started_together(kCopies, [&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
      mkdir(later.c_str(), 0700);
    });
    ASSERT_EQ(kinds.size(), static_cast<size_t>(kCopies)) << "round " << round;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'F'), 1) << "round " << round << ": " << kinds;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'S'), kCopies - 1)
        << "round " << round << ": " << kinds;
  }
}

// What a previous run or another user may leave in the runtime folder; none of it may let a second
// copy run.
struct LeftBehind {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> plant;
};

void PrintTo(const LeftBehind& row, std::ostream* out) {
  *out << row.name;
}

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
        LeftBehind{"SocketOfARunThatEnded",
                   [](const std::filesystem::path&) { ASSERT_EQ(guard_in_child(), 8); }},
        LeftBehind{"FolderOpenToOthers", folder_mode(std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::others_all)},
        LeftBehind{"FolderOfAnotherUser",
                   [](const std::filesystem::path& folder) {
                     if (geteuid() == 0) {
                       ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
                     }
                   }},
        LeftBehind{"FolderNamedThroughALink",
                   [](const std::filesystem::path& folder) {
                     std::filesystem::create_directory(folder / "real");
                     std::filesystem::permissions(folder / "real",
                                                  std::filesystem::perms::owner_all);
                     std::filesystem::create_directory_symlink(folder / "real", folder / "link");
                     setenv("XDG_RUNTIME_DIR", (folder / "link/").c_str(), 1);
                   }},
        LeftBehind{"FolderNotWritable", folder_mode(std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec)},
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

constexpr uid_t kNobody = 65534;

// No runtime folder: the abstract names serve, named after a display of this test's own so that
// tests running side by side do not meet.
void use_no_runtime_folder() {
  unsetenv("XDG_RUNTIME_DIR");
  setenv("DISPLAY", (":nibblet-test-" + std::to_string(getpid())).c_str(), 1);
}

// Another user's process (as root, a child that becomes the user nobody) that holds the abstract
// names before us; it answers once its sockets stand.
pid_t squat_as_nobody(const std::vector<std::string>& names) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (!nibblet::testing::squat_names_as(names, kNobody, kNobody)) _exit(1);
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

void end(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Ends the squatter on every way out of a test, a failed assertion included.
struct Squatter {
  pid_t pid;
  explicit Squatter(const std::vector<std::string>& names) : pid(squat_as_nobody(names)) {}
  ~Squatter() {
    if (pid > 0) end(pid);
  }
};

TEST_F(SingleInstanceGuard, ANameHeldByAnotherUserIsSkippedNotObeyed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  use_no_runtime_folder();
  const Squatter squatter({nibblet::platform::single_instance_socket_name(0)});
  ASSERT_GT(squatter.pid, 0);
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
}

// Another user holds every abstract name (half of them with a full queue, so that even a
// connection cannot tell who listens). Where the runtime folder is private the guard lives there
// and works as ever; where it is not, the copy starts without a guard and says why.
struct NamesHeld {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> prepare;
  bool guarded;
};

void PrintTo(const NamesHeld& row, std::ostream* out) {
  *out << row.name;
}

class GuardWhenOthersHoldEveryName : public SingleInstanceGuard,
                                     public ::testing::WithParamInterface<NamesHeld> {};

TEST_P(GuardWhenOthersHoldEveryName, StartsTheProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  GetParam().prepare(folder_);
  const Squatter squatter(nibblet::testing::guard_abstract_names());
  ASSERT_GT(squatter.pid, 0);
  auto first = nibblet::platform::take_single_instance_guard();
  EXPECT_FALSE(first.second_copy);
  if (GetParam().guarded) {
    ASSERT_NE(first.event, nullptr);
    EXPECT_TRUE(first.notices.empty()) << first.notices.front();
    EXPECT_EQ(guard_in_child(), 7);
    EXPECT_TRUE(first.event->wait());
  } else {
    EXPECT_EQ(first.event, nullptr);
    EXPECT_EQ(first.notices, std::vector<std::string>{"the single-instance names are held by "
                                                      "other users; starting without the guard"});
    EXPECT_EQ(guard_in_child(), 9);  // a later copy starts too: a second pet, never none
  }
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, GuardWhenOthersHoldEveryName,
    ::testing::Values(
        NamesHeld{"Private", [](const std::filesystem::path&) {}, true},
        NamesHeld{"Unset", [](const std::filesystem::path&) { use_no_runtime_folder(); }, false},
        NamesHeld{
            "OpenToOthers",
            folder_mode(std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec),
            false}),
    [](const ::testing::TestParamInfo<NamesHeld>& info) { return info.param.name; });

// Copies started together without a runtime folder: however many, exactly one runs, though the
// first one answers nobody until it has built its windows.
TEST_F(SingleInstanceGuard, ManyCopiesStartedTogetherWithoutARuntimeFolderLetOneRun) {
  use_no_runtime_folder();
  for (const int copies : {24, 40}) {
    const std::string kinds = guard_in_copies_started_together(copies, [] {});
    ASSERT_EQ(kinds.size(), static_cast<size_t>(copies));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'F'), 1) << copies << " copies: " << kinds;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'S'), copies - 1)
        << copies << " copies: " << kinds;
  }
}

// A process of ours that has bound name 0 and does not listen (a copy between bind and listen):
// a later copy must not take it for free and run beside it.
TEST_F(SingleInstanceGuard, ACopyBoundButNotListeningYetIsNotPassedBy) {
  use_no_runtime_folder();
  int bound[2];
  ASSERT_EQ(pipe(bound), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const std::string name = nibblet::platform::single_instance_socket_name(0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const char ok = 1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        write(bound[1], &ok, 1) != 1) {
      _exit(1);
    }
    for (;;) pause();
  }
  close(bound[1]);
  char ok = 0;
  ASSERT_EQ(read(bound[0], &ok, 1), 1);
  close(bound[0]);
  EXPECT_EQ(guard_in_child(), 7);
  end(holder);
}

// Another user floods the first copy's name with connections, so that its queue is full most of
// the time. A later copy must still find the first copy rather than take the next name, and the
// first copy answers as soon as the flood stops.
TEST_F(SingleInstanceGuard, AFloodOfAnotherUsersConnectionsLetsOnlyOneCopyRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  use_no_runtime_folder();
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_NE(first.event, nullptr);
  const std::string name = nibblet::platform::single_instance_socket_name(0);
  int flooding[2];
  ASSERT_EQ(pipe(flooding), 0);
  const pid_t flooder = fork();
  if (flooder == 0) {
    if (setuid(kNobody) != 0) _exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    for (long attempt = 0;; ++attempt) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), length);
      close(fd);  // the connection stays queued until it is accepted
      const char ok = 1;
      if (attempt == 1000 && write(flooding[1], &ok, 1) != 1) _exit(1);
    }
  }
  close(flooding[1]);
  char ok = 0;
  ASSERT_EQ(read(flooding[0], &ok, 1), 1);
  close(flooding[0]);
  const int kind = guard_in_child();
  end(flooder);
  ASSERT_EQ(kind, 7);
  ASSERT_EQ(guard_in_child(), 7);
  EXPECT_TRUE(first.event->wait());
}

// Another user holds name 0 while the first copy starts (which takes name 1) and lets it go: the
// next copy must find the first copy on name 1, not take name 0 as a new first.
TEST_F(SingleInstanceGuard, ANameReleasedByAnotherUserIsNoNewFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  use_no_runtime_folder();
  std::optional<Squatter> squatter(std::in_place,
                                   std::vector{nibblet::platform::single_instance_socket_name(0)});
  ASSERT_GT(squatter->pid, 0);
  auto first = nibblet::platform::take_single_instance_guard();
  ASSERT_NE(first.event, nullptr);
  squatter.reset();
  ASSERT_EQ(guard_in_child(), 7);
  EXPECT_TRUE(first.event->wait());
}

// A copy taking the guard in a child process, which stays (a first copy keeps its guard) until
// this ends it. What it became ('F' a first copy, 'S' a second one, '?' neither) and the notices
// it was given come back through a pipe; `kind` is 0 when nothing came within 20 s.
struct CopyInChild {
  pid_t pid = -1;
  char kind = 0;
  std::vector<std::string> notices;

  CopyInChild() {
    int report[2];
    if (pipe(report) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(report[0]);
      const auto outcome = nibblet::platform::take_single_instance_guard();
      std::string text(1, outcome.event ? 'F' : outcome.second_copy ? 'S' : '?');
      for (const std::string& notice : outcome.notices) text += notice + '\n';
      if (write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
      close(report[1]);
      for (;;) pause();
    }
    close(report[1]);
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (pollfd ready{report[0], POLLIN, 0}; std::chrono::steady_clock::now() < give_up;) {
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(report[0], buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    if (text.empty()) return;
    kind = text[0];
    for (size_t at = 1, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      notices.push_back(text.substr(at, end - at));
    }
  }
  ~CopyInChild() {
    if (pid > 0) end(pid);
  }
  CopyInChild(const CopyInChild&) = delete;
  CopyInChild& operator=(const CopyInChild&) = delete;
};

// Another process that holds the lock file at `path` (as a copy stopped while it took the guard
// does) until it is ended.
struct LockHolder {
  pid_t pid = -1;

  explicit LockHolder(const std::filesystem::path& path) {
    int held[2];
    if (pipe(held) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(held[0]);
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      const char ok = 1;
      if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(held[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(held[1]);
    char ok = 0;
    if (read(held[0], &ok, 1) != 1) pid = -1;
    close(held[0]);
  }
  ~LockHolder() { release(); }
  void release() {
    if (pid > 0) end(std::exchange(pid, -1));
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
};

// The one start-up lock file in `folder`; empty when there is none.
std::filesystem::path lock_file_in(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".lock") return entry.path();
  }
  return {};
}

// Where the copies take their start-up lock: in the runtime folder, or in the cache folder when
// there is none.
struct LockPlace {
  const char* name;
  std::function<void()> prepare;
  const char* folder_below_test_folder;
};

void PrintTo(const LockPlace& row, std::ostream* out) {
  *out << row.name;
}

class GuardWhileAnotherProcessHoldsTheLock : public SingleInstanceGuard,
                                             public ::testing::WithParamInterface<LockPlace> {};

// A process holds the start-up lock and does not let go: a copy that starts waits a few seconds,
// says so, and still runs as the only first copy; later copies end as second copies, with the
// lock still held and once it is free.
TEST_P(GuardWhileAnotherProcessHoldsTheLock, ACopyRunsAndLaterOnesEndAsSecond) {
  GetParam().prepare();
  ASSERT_EQ(guard_in_child(), 8);  // a run that made the lock file and ended
  const std::filesystem::path lock = lock_file_in(folder_ / GetParam().folder_below_test_folder);
  ASSERT_FALSE(lock.empty());
  LockHolder holder(lock);
  ASSERT_GT(holder.pid, 0);
  const std::string notice = "the start-up lock " + lock.string() +
                             " was held by another process for 3 s; taking the single-instance "
                             "guard without it";

  const CopyInChild first;
  ASSERT_NE(first.kind, 0) << "the copy was still taking the guard after 20 s: it waits for the "
                              "start-up lock as long as another process holds it";
  ASSERT_EQ(first.kind, 'F');
  EXPECT_EQ(first.notices, std::vector{notice});

  const CopyInChild while_held;
  EXPECT_EQ(while_held.kind, 'S');
  EXPECT_EQ(while_held.notices, std::vector{notice});

  holder.release();
  const CopyInChild once_free;
  EXPECT_EQ(once_free.kind, 'S');
  EXPECT_TRUE(once_free.notices.empty()) << once_free.notices.front();
}

INSTANTIATE_TEST_SUITE_P(
    StartupLock, GuardWhileAnotherProcessHoldsTheLock,
    ::testing::Values(LockPlace{"InTheRuntimeFolder", [] {}, ""},
                      LockPlace{"InTheCacheFolder", use_no_runtime_folder, "cache"}),
    [](const ::testing::TestParamInfo<LockPlace>& info) { return info.param.name; });
