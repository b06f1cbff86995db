// Serves the embedded pages to the web views under the program's own scheme.
#pragma once

#include <webkit2/webkit2.h>

namespace nibblet::framework {

// Registers the scheme on the context (secure, CORS-enabled, so module imports and fetch work).
void register_page_scheme(WebKitWebContext* context);

}  // namespace nibblet::framework
