// Preloaded into the program: WebKit carries out no end the program asks for, as when the web
// process it should end is out of its reach. webkit_web_view_terminate_web_process does nothing
// (and says so on the standard error stream); everything else is WebKit's own.
#include <stdio.h>

typedef struct _WebKitWebView WebKitWebView;

void webkit_web_view_terminate_web_process(WebKitWebView* view) {
  (void)view;
  fputs("ignore_terminate: an end of the web process was asked for and not carried out\n", stderr);
}
