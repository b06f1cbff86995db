// Preloaded into the program and so into its web process: the frame channel's shared memory cannot
// be made there, as when the process is out of memory, while WebKit's own shared memory still can.
// By default memfd_create fails for the channel's name only, so no channel is ever made. With
// NIBBLET_E2E_CHANNEL_MAP_LIMIT set to a number of bytes, only the mapping of a larger channel
// fails (as under a memory limit): the first channel works, a larger one for a grown pet does not.
// With NIBBLET_E2E_HANDED_OVER naming a file, that file holds the number of frames the page has
// handed to the frames extension so far (each one's pixels read there).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static const char* const kChannelName = "nibblet-frames";

// The largest channel that may be mapped, or 0 when no channel may be made at all.
static unsigned long long map_limit(void) {
  const char* limit = getenv("NIBBLET_E2E_CHANNEL_MAP_LIMIT");
  return limit && *limit ? strtoull(limit, NULL, 10) : 0;
}

// Whether fd is a frame channel's memory: the kernel names a memfd "/memfd:<name> (deleted)".
static int is_channel(int fd) {
  char link[64];
  char target[256];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  const char* prefix = "/memfd:";
  return strncmp(target, prefix, strlen(prefix)) == 0 &&
         strncmp(target + strlen(prefix), kChannelName, strlen(kChannelName)) == 0 &&
         target[strlen(prefix) + strlen(kChannelName)] == ' ';
}

int memfd_create(const char* name, unsigned int flags) {
  if (map_limit() == 0 && name && strcmp(name, kChannelName) == 0) {
    errno = ENOMEM;
    return -1;
  }
  int (*next)(const char*, unsigned int) =
      (int (*)(const char*, unsigned int))dlsym(RTLD_NEXT, "memfd_create");
  return next ? next(name, flags) : -1;
}

typedef void* (*MapFunction)(void*, size_t, int, int, int, off_t);

// The channel's mapping fails above the limit; any other goes to the named function.
static void* map(const char* function, void* address, size_t length, int protection, int flags,
                 int fd, off_t offset) {
  const unsigned long long limit = map_limit();
  if (limit > 0 && fd >= 0 && length > limit && is_channel(fd)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  MapFunction next = (MapFunction)dlsym(RTLD_NEXT, function);
  return next ? next(address, length, protection, flags, fd, offset) : MAP_FAILED;
}

// Both names: a caller built with 64-bit file offsets calls mmap64.
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return map("mmap", address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return map("mmap64", address, length, protection, flags, fd, offset);
}

// The frames extension reads every frame handed over through this function (a typed array's
// bytes); the count is written to the file after each, as the page hands them over.
void* jsc_value_typed_array_get_data(void* value, size_t* length) {
  static unsigned long long handed_over = 0;
  const char* file = getenv("NIBBLET_E2E_HANDED_OVER");
  if (file && *file) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dprintf(fd, "%llu\n", ++handed_over);
      close(fd);
    }
  }
  void* (*next)(void*, size_t*) =
      (void* (*)(void*, size_t*))dlsym(RTLD_NEXT, "jsc_value_typed_array_get_data");
  return next ? next(value, length) : NULL;
}
