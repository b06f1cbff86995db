// Stops the web process from answering, as a hang in a driver or in WebKit does: loaded into the
// web process (a stray library in the program's web extension folder, or preloaded into the
// program, whose web process inherits it), it blocks the process's main thread for good:
// - NIBBLET_E2E_HANG_MARK: in a callback of its main loop, once the file it names appears (it takes
//   the file away: one hang per file);
// - NIBBLET_E2E_HANG_AT_START_MARK: in its start-up, as it is loaded, when the file it names is
//   there (taken away: only the web process that takes it hangs);
// - NIBBLET_E2E_HANG_AFTER: in a callback of its main loop, that many seconds after it was loaded,
//   in every web process (15 s when none of the three is set).
// Any other process that loads it is left alone. WebKit unloads a library of the folder that has
// no entry point; this one stays (linked with -z nodelete), since its callbacks wait in the main
// loop.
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
  const char* at_start = getenv("NIBBLET_E2E_HANG_AT_START_MARK");
  if (at_start && unlink(at_start) == 0) block_forever();
  const char* mark = getenv("NIBBLET_E2E_HANG_MARK");
  const char* after = getenv("NIBBLET_E2E_HANG_AFTER");
  if (mark) g_timeout_add(100, look_for_mark, (gpointer)mark);
  if (after) {
    g_timeout_add_seconds((guint)atoi(after), hang_now, NULL);
  } else if (!mark && !at_start) {
    g_timeout_add_seconds(15, hang_now, NULL);
  }
}
