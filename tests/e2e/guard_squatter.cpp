// Another local user who holds every abstract name of the single-instance guard, for the
// end-to-end tests: run as root with the program's environment (the names depend on the session),
// it becomes the user named in its argument, binds the names, prints "ready" and waits to be
// ended.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "fakes/name_squatter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: guard_squatter USER\n");
    return 2;
  }
  const passwd* user = getpwnam(argv[1]);
  if (user == nullptr) {
    std::fprintf(stderr, "guard_squatter: no user %s\n", argv[1]);
    return 1;
  }
  if (!nibblet::testing::squat_names_as(nibblet::testing::guard_abstract_names(), user->pw_uid,
                                        user->pw_gid)) {
    std::perror("guard_squatter");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}
