// Who holds abstract unix socket names, read from the kernel's table of sockets (sock_diag) without
// connecting to them: a listener with a full queue, or a socket bound and not listening yet, tells
// a connection nothing about who it is.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace nibblet::platform {

// The user ids that own the stream sockets bound (listening or not yet) at abstract names that
// begin with `prefix`, by name (without its leading NUL); nothing when the table cannot be read.
std::optional<std::map<std::string, uid_t>> abstract_socket_owners(const std::string& prefix);

}  // namespace nibblet::platform
