// The program's child processes as the web process watch sees them: which are web processes, who
// is still the same process, what the ending signals kill, and the waits for a CPU.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/child_processes.h"
#include "framework/run_queue_waits.h"

namespace nibblet::framework {
namespace {

using namespace std::chrono_literals;

// A child that sleeps, run under the name argv0 (as WebKit's web process is, by its path).
pid_t start_sleeper(const char* argv0) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", argv0, "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The first CPU this process may run on.
int first_allowed_cpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return 0;
}

// A child that spins on one CPU for `spin`.
pid_t start_spinner_on(int cpu, std::chrono::milliseconds spin) {
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(cpu, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
    const auto until = std::chrono::steady_clock::now() + spin;
    while (std::chrono::steady_clock::now() < until) {
    }
    _exit(0);
  }
  return pid;
}

void reap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for_each_child_process(
      [](pid_t pid, void* data) { static_cast<std::vector<pid_t>*>(data)->push_back(pid); },
      &found);
  return found;
}

// Waits until the child has exec'd (its command line is the new one).
void wait_for_exec(pid_t pid, bool web) {
  for (int i = 0; i < 200 && is_web_process(pid) != web; ++i) std::this_thread::sleep_for(5ms);
}

TEST(ChildProcesses, WebProcessesAreToldApartByTheirProgramAndKilledAtTheEnd) {
  const pid_t web = start_sleeper("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess");
  const pid_t other =
      start_sleeper("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitNetworkProcess");
  const pid_t look_alike = start_sleeper("/tmp/NotWebKitWebProcess");
  wait_for_exec(web, true);
  std::this_thread::sleep_for(50ms);
  const std::vector<pid_t> found = children();
  for (const pid_t pid : {web, other, look_alike}) {
    EXPECT_NE(std::find(found.begin(), found.end(), pid), found.end()) << pid << " not listed";
  }
  EXPECT_TRUE(is_web_process(web));
  EXPECT_FALSE(is_web_process(other));
  EXPECT_FALSE(is_web_process(look_alike));
  EXPECT_FALSE(is_web_process(getpid()));

  const ProcessIdentity before = process_identity(web);
  EXPECT_EQ(before.pid, web);
  EXPECT_GT(before.started, 0u);
  EXPECT_EQ(process_identity(web), before);

  kill_web_processes();
  // Killed, not yet reaped: a zombie counts as gone.
  for (int i = 0; i < 200 && process_identity(web).started != 0; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(process_identity(web).started, 0u);
  int status = 0;
  ASSERT_EQ(waitpid(web, &status, 0), web);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The others live on.
  EXPECT_GT(process_identity(other).started, 0u);
  EXPECT_GT(process_identity(look_alike).started, 0u);
  reap(other);
  reap(look_alike);
  EXPECT_EQ(process_identity(other).started, 0u);
}

TEST(RunQueueWaits, TellsHowLongAChildWaitedForACpu) {
  RunQueueWaits waits;
  EXPECT_FALSE(waits.since_last());  // the first call only takes the counts
  // Three spinners on one CPU, sampled 300 ms on: each waited about 200 ms for it.
  std::vector<pid_t> spinners;
  const int cpu = first_allowed_cpu();
  for (int i = 0; i < 3; ++i) spinners.push_back(start_spinner_on(cpu, 400ms));
  std::this_thread::sleep_for(300ms);
  const std::optional<std::chrono::nanoseconds> waited = waits.since_last();
  for (const pid_t pid : spinners) waitpid(pid, nullptr, 0);
  ASSERT_TRUE(waited);
  EXPECT_GE(*waited, 100ms);
  waits.forget();
  EXPECT_FALSE(waits.since_last());
}

}  // namespace
}  // namespace nibblet::framework
