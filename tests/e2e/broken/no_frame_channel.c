// Preloaded into the program and so into its web process: the frame channel's shared memory cannot
// be made there (memfd_create fails for its name only, as when the process is out of memory), while
// WebKit's own shared memory still can.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/mman.h>

int memfd_create(const char* name, unsigned int flags) {
  if (name && strcmp(name, "nibblet-frames") == 0) {
    errno = ENOMEM;
    return -1;
  }
  int (*next)(const char*, unsigned int) =
      (int (*)(const char*, unsigned int))dlsym(RTLD_NEXT, "memfd_create");
  return next ? next(name, flags) : -1;
}
