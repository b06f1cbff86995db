// Stops the web process from answering, as a hang in a driver or in WebKit does: loaded into the
// web process (a stray library in the program's web extension folder, or preloaded into the
// program, whose web process inherits it), it blocks the process's main thread in a callback of its
// main loop that never returns, once the file that NIBBLET_E2E_HANG_MARK names appears (it takes
// the file away: one hang per file), or 15 s after it was loaded when that is not set. Any other
// process that loads it is left alone. WebKit unloads a library of the folder that has no entry
// point; this one stays (linked with -z nodelete), since its callbacks wait in the main loop.
#define _GNU_SOURCE
#include <errno.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void block_forever(void) {
  for (;;) pause();
}

// Every 100 ms: the mark, once taken, starts the hang.
static gboolean look_for_mark(gpointer mark) {
  if (unlink(mark) == 0) block_forever();
  return G_SOURCE_CONTINUE;
}

static gboolean hang_now(gpointer data) {
  (void)data;
  block_forever();
  return G_SOURCE_REMOVE;
}

__attribute__((constructor)) static void on_load(void) {
  if (strcmp(program_invocation_short_name, "WebKitWebProcess") != 0) return;
  const char* mark = getenv("NIBBLET_E2E_HANG_MARK");
  if (mark) {
    g_timeout_add(100, look_for_mark, (gpointer)mark);
  } else {
    g_timeout_add_seconds(15, hang_now, NULL);
  }
}
