// The program's own child processes as the kernel lists them (/proc/self/task/*/children), and
// which of them are WebKit's web processes. Everything here makes system calls only and allocates
// nothing, so that a signal handler may use it (web_process_exit.h).
#pragma once

#include <sys/types.h>

namespace nibblet::framework {

// A process, told apart from a later one that gets the same id: the time it started, in clock
// ticks since boot (0 once it is gone).
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long started = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// Calls visit(pid, data) for each direct child of this program (any of its threads may have
// started it).
void for_each_child_process(void (*visit)(pid_t pid, void* data), void* data);

// Calls visit(tid, data) for each thread of a process (0: this program).
void for_each_thread(pid_t pid, void (*visit)(pid_t tid, void* data), void* data);

// Whether the process runs WebKit's web process program (its argv[0] names WebKitWebProcess).
bool is_web_process(pid_t pid);

// The process's identity now; started is 0 when it is gone or has ended (a zombie).
ProcessIdentity process_identity(pid_t pid);

// Kills every web process of this program: at its end, where a web process that hangs (or is
// stopped) would not see the program go and would stay behind.
void kill_web_processes();

}  // namespace nibblet::framework
