#include "framework/child_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace nibblet::framework {
namespace {

constexpr char kWebProcessProgram[] = "WebKitWebProcess";

// Reads up to size - 1 bytes of a file and ends them with a NUL: how many, or -1.
ssize_t read_text(const char* path, char* buffer, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t filled = 0;
  while (filled + 1 < size) {
    const ssize_t got = read(fd, buffer + filled, size - 1 - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  close(fd);
  buffer[filled] = '\0';
  return static_cast<ssize_t>(filled);
}

// Appends text to a path being built in a fixed buffer.
struct PathBuilder {
  char text[64] = {};
  size_t length = 0;
  PathBuilder& add(const char* part) {
    while (*part && length + 1 < sizeof text) text[length++] = *part++;
    text[length] = '\0';
    return *this;
  }
  PathBuilder& add(long number) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && count < 24);
    while (count > 0 && length + 1 < sizeof text) text[length++] = digits[--count];
    text[length] = '\0';
    return *this;
  }
};

// The number at the start of text (and where it ends), or -1.
long long leading_number(const char*& text) {
  if (*text < '0' || *text > '9') return -1;
  long long number = 0;
  while (*text >= '0' && *text <= '9') number = number * 10 + (*text++ - '0');
  return number;
}

// Calls visit(name) for each entry of a /proc folder whose name is a number.
template <class Visit>
void for_each_numbered_entry(const char* folder, Visit visit) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char entries[4096];
  for (;;) {
    const ssize_t got = getdents64(fd, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      const long long number = leading_number(name);
      if (number > 0 && *name == '\0') visit(static_cast<long>(number));
    }
  }
  close(fd);
}

}  // namespace

void for_each_child_process(void (*visit)(pid_t pid, void* data), void* data) {
  for_each_numbered_entry("/proc/self/task", [&](long thread) {
    PathBuilder path;
    path.add("/proc/self/task/").add(thread).add("/children");
    char children[4096];
    if (read_text(path.text, children, sizeof children) <= 0) return;
    for (const char* at = children; *at;) {
      const long long pid = leading_number(at);
      if (pid > 0) visit(static_cast<pid_t>(pid), data);
      while (*at == ' ' || *at == '\n') ++at;
      if (pid < 0 && *at) ++at;
    }
  });
}

void for_each_thread(pid_t pid, void (*visit)(pid_t tid, void* data), void* data) {
  PathBuilder folder;
  if (pid == 0) {
    folder.add("/proc/self/task");
  } else {
    folder.add("/proc/").add(pid).add("/task");
  }
  for_each_numbered_entry(folder.text,
                          [&](long thread) { visit(static_cast<pid_t>(thread), data); });
}

bool is_web_process(pid_t pid) {
  PathBuilder path;
  path.add("/proc/").add(pid).add("/cmdline");
  char command[512];
  if (read_text(path.text, command, sizeof command) <= 0) return false;
  // argv[0] ends at the first NUL; its last part names the program.
  const char* slash = strrchr(command, '/');
  return strcmp(slash ? slash + 1 : command, kWebProcessProgram) == 0;
}

ProcessIdentity process_identity(pid_t pid) {
  PathBuilder path;
  path.add("/proc/").add(pid).add("/stat");
  char stat[1024];
  if (read_text(path.text, stat, sizeof stat) <= 0) return {pid, 0};
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, the fields after the
  // last ')' do not. The start time is the 22nd field, the 20th after the name.
  const char* at = strrchr(stat, ')');
  if (!at || at[1] != ' ') return {pid, 0};
  at += 2;
  const char state = *at;
  if (state == 'Z' || state == 'X' || state == 'x') return {pid, 0};
  for (int field = 3; field < 22 && *at; ++field) {
    at = strchr(at, ' ');
    if (!at) return {pid, 0};
    ++at;
  }
  const long long started = leading_number(at);
  return {pid, started > 0 ? static_cast<unsigned long long>(started) : 0};
}

void kill_web_processes() {
  for_each_child_process(
      [](pid_t pid, void*) {
        if (is_web_process(pid)) kill(pid, SIGKILL);
      },
      nullptr);
}

}  // namespace nibblet::framework
