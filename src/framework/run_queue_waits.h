// How long the program's threads and those of its child processes (the web and network processes)
// waited for a CPU: the kernel counts, for each thread, the time it was ready to run and did not
// get one (the second figure of /proc/<pid>/task/<tid>/schedstat). A web process that does not
// answer while it, or the program that waits for its answer, waits that way is slow, not hung.
// The longest wait of any one thread is what holds an answer up: a chain of threads that hand the
// answer on is as slow as its slowest link, and threads that each wait a little while others run
// do not add up to a stall.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <unordered_map>

namespace nibblet::framework {

class RunQueueWaits {
 public:
  // The longest wait of any such thread since the last call (a thread's whole wait when it is
  // new); nothing at the first call, or the first after forget(). Threads that ended since are
  // left out.
  std::optional<std::chrono::nanoseconds> since_last();
  // The next call starts afresh.
  void forget();

 private:
  std::unordered_map<pid_t, long long> last_;  // thread id → its total wait, in ns
  bool sampled_ = false;
};

}  // namespace nibblet::framework
