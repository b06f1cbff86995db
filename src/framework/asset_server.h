// Serves the embedded pages to the web views under the program's own scheme.
#pragma once

#include <webkit2/webkit2.h>

namespace nibblet::framework {

// Registers the scheme on the context: secure (so the pages are a secure context: the asynchronous
// clipboard, and requests to HTTPS services without mixed content) and CORS-enabled (so module
// imports work and outside services can answer the pages' cross-origin requests). Every page is
// served with the policy of framework/page_policy.h.
void register_page_scheme(WebKitWebContext* context);

}  // namespace nibblet::framework
