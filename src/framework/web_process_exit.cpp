#include "framework/web_process_exit.h"

#include <signal.h>

#include <initializer_list>

#include "framework/child_processes.h"

namespace nibblet::framework {
namespace {

void on_ending_signal(int signal_number) {
  kill_web_processes();
  // The handler went with SA_RESETHAND: once it returns, the signal, pending while it ran, ends
  // the program as it would have.
  raise(signal_number);
}

}  // namespace

void end_web_processes_with_program() {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace nibblet::framework
