// Web extensions that break the web process as WebKit loads them, one per BROKEN_* definition
// (tests/e2e/frame_path_broken.test.sh puts them where the program's extension folder is).
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#if defined(BROKEN_CRASH_ON_LOAD)
__attribute__((constructor)) static void on_load(void) { raise(SIGSEGV); }
#elif defined(BROKEN_EXIT_ON_LOAD)
__attribute__((constructor)) static void on_load(void) { exit(3); }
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
#else
#error "which way to break?"
#endif
