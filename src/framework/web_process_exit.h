// The program's web processes end with it. One that runs notices the program's end by itself, but
// one that hangs, or is stopped, in its start-up would stay behind, asleep, for good: the program
// kills them as it exits, and when a signal that ends it (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// arrives, before the signal takes its usual course.
#pragma once

namespace nibblet::framework {

// Installs the signal handlers, where the signal's action is still the default one (a signal the
// program was started ignoring stays ignored). Once, at start.
void end_web_processes_with_program();

}  // namespace nibblet::framework
