#include "framework/run_queue_waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/child_processes.h"

namespace nibblet::framework {
namespace {

// The thread's total wait for a CPU in ns, or -1 (gone, or a kernel that does not count it).
long long thread_wait(pid_t pid, pid_t tid) {
  const std::string path = (pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid)) +
                           "/task/" + std::to_string(tid) + "/schedstat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  // "<time on a CPU> <time waiting for one> <time slices>", in ns.
  char* end = nullptr;
  std::strtoll(text, &end, 10);
  if (end == text || *end != ' ') return -1;
  const char* wait = end + 1;
  const long long waited = std::strtoll(wait, &end, 10);
  return end == wait ? -1 : waited;
}

using ThreadWaits = std::unordered_map<pid_t, long long>;

struct Sampling {
  pid_t pid;
  ThreadWaits* now;
};

// Adds the waits of every thread of a process (0: this program).
void add_process(pid_t pid, ThreadWaits& now) {
  Sampling sampling{pid, &now};
  for_each_thread(
      pid,
      [](pid_t tid, void* data) {
        auto* s = static_cast<Sampling*>(data);
        const long long waited = thread_wait(s->pid, tid);
        if (waited >= 0) (*s->now)[tid] = waited;
      },
      &sampling);
}

}  // namespace

std::optional<std::chrono::nanoseconds> RunQueueWaits::since_last() {
  ThreadWaits now;
  now.reserve(last_.size() + 8);
  add_process(0, now);
  for_each_child_process(
      [](pid_t child, void* data) { add_process(child, *static_cast<ThreadWaits*>(data)); }, &now);
  long long longest = 0;
  for (const auto& [tid, total] : now) {
    const auto before = last_.find(tid);
    // A thread id taken again by a new thread starts from its own count.
    const bool known = before != last_.end() && before->second <= total;
    longest = std::max(longest, known ? total - before->second : total);
  }
  last_ = std::move(now);
  const bool had_sample = sampled_;
  sampled_ = true;
  if (!had_sample) return std::nullopt;
  return std::chrono::nanoseconds(longest);
}

void RunQueueWaits::forget() {
  last_.clear();
  sampled_ = false;
}

}  // namespace nibblet::framework
