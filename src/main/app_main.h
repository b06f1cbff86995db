// The program's entry body: single-instance guard, configuration, application, event loop.
#pragma once

#include <functional>

#include "framework/context.h"

namespace nibblet {

// Lets a test build change the application context (e.g. the pet window's page) before the
// application is built.
using ContextAdjustment = std::function<void(framework::Context& context)>;

// Returns only in a second copy (0) or on a fatal start-up error (101).
int app_main(int argc, char** argv, const ContextAdjustment& adjust_context = {});

}  // namespace nibblet
