// Web extensions that break the web process as WebKit loads them, or stand for another user's
// library, one per BROKEN_* definition (tests/e2e/frame_path_*.test.sh put them where the
// program's extension folder is).
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#if defined(BROKEN_CRASH_ON_LOAD)
__attribute__((constructor)) static void on_load(void) {
  raise(SIGSEGV);
}
#elif defined(BROKEN_EXIT_ON_LOAD)
__attribute__((constructor)) static void on_load(void) {
  exit(3);
}
#elif defined(BROKEN_HANG_ON_LOAD)
__attribute__((constructor)) static void on_load(void) {
  for (;;) pause();
}
#elif defined(BROKEN_HANG_IN_ENTRY)
__attribute__((visibility("default"))) void webkit_web_extension_initialize_with_user_data(
    void* extension, const void* data) {
  (void)extension;
  (void)data;
  for (;;) pause();
}
#elif defined(BROKEN_MARK_ON_LOAD)
#include <fcntl.h>
// Another user's library: leaves a mark where NIBBLET_E2E_LOADED_MARK says when it is loaded.
__attribute__((constructor)) static void on_load(void) {
  const char* mark = getenv("NIBBLET_E2E_LOADED_MARK");
  if (mark) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}
#else
#error "which way to break?"
#endif
