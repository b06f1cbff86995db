// The program's entry body: single-instance guard, configuration, application, event loop.
#pragma once

namespace nibblet {

// Returns only in a second copy (0) or on a fatal start-up error (101).
int app_main(int argc, char** argv);

}  // namespace nibblet
