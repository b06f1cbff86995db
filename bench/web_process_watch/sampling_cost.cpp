// The cost of one reading of the waits for a CPU (RunQueueWaits::since_last), which the web process
// watch takes at each of its ticks (every 2 s): the CPU time of the reading thread per call, with
// 60 other threads in the process (the program and its web processes have about that many).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "framework/run_queue_waits.h"

namespace {

double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

}  // namespace

int main() {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 60; ++i) {
    threads.emplace_back([&stop] {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
  }
  nibblet::framework::RunQueueWaits waits;
  waits.since_last();
  constexpr int kCalls = 2000;
  const double before = thread_cpu_us();
  for (int i = 0; i < kCalls; ++i) waits.since_last();
  const double per_call = (thread_cpu_us() - before) / kCalls;
  std::printf(
      "one reading of 61 threads' waits: %.0f us of CPU; at one every 2 s: %.3f %% of a core\n",
      per_call, per_call / 2e6 * 100);
  stop = true;
  for (auto& thread : threads) thread.join();
}
