/*
 * Asks the kernel's sock_diag interface, over a netlink socket, for a dump of bound unix sockets
 * with their names and owners. It keeps the stream sockets whose abstract name starts with the
 * prefix. The request is sent once, and the reply is read buffer by buffer until NLMSG_DONE. An
 * error message, a short message, a missing owner or a failed read gives nothing rather than a
 * partial map.
 */
#include "platform/linux/abstract_socket_owners.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/linux/fd.h"

namespace nibblet::platform {
namespace {

// The request as one datagram: the netlink header followed directly by the unix diag request, so
// sizeof gives nlmsg_len.
struct DumpRequest {
  nlmsghdr header;
  unix_diag_req request;
};

// The name and owner of one socket of the dump; false when the kernel gave no owner (before 5.3).
bool read_name_and_owner(const nlmsghdr* header, std::string& name, uid_t& owner) {
  const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
  // The attributes follow the fixed message. `remaining` counts their bytes, which RTA_OK and
  // RTA_NEXT use to stay inside this message.
  int remaining = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
  bool has_owner = false;
  for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, remaining);
       attribute = RTA_NEXT(attribute, remaining)) {
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    if (attribute->rta_type == UNIX_DIAG_NAME) {
      name.assign(data, RTA_PAYLOAD(attribute));
    } else if (attribute->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(attribute) >= sizeof(uint32_t)) {
      uint32_t uid = 0;
      std::memcpy(&uid, data, sizeof uid);
      owner = uid;
      has_owner = true;
    }
  }
  return has_owner;
}

}  // namespace

std::optional<std::map<std::string, uid_t>> abstract_socket_owners(const std::string& prefix) {
  const Fd netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink.ok()) return std::nullopt;
  DumpRequest dump{};
  dump.header.nlmsg_len = sizeof dump;
  dump.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  dump.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  dump.request.sdiag_family = AF_UNIX;
  // Bound sockets only: listening, or bound and not listening yet. A connection carries its
  // listener's name too, but not its listener's owner.
  dump.request.udiag_states = (1u << TCP_LISTEN) | (1u << TCP_CLOSE);
  dump.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(netlink.get(), &dump, sizeof dump, 0, reinterpret_cast<const sockaddr*>(&kernel),
             sizeof kernel) != static_cast<ssize_t>(sizeof dump)) {
    return std::nullopt;
  }

  std::map<std::string, uid_t> owners;
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    const ssize_t received = recv(netlink.get(), buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR) continue;
    // A closed socket or a failed read ends the dump with nothing, never with the owners gathered
    // so far.
    if (received <= 0) return std::nullopt;
    // Each message's length is checked against what is left of the buffer before it is read.
    const auto size = static_cast<size_t>(received);
    for (size_t offset = 0; size - offset >= sizeof(nlmsghdr);) {
      const auto* header = reinterpret_cast<const nlmsghdr*>(buffer + offset);
      if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > size - offset) break;
      // The step is capped at what is left, so the alignment padding of the last message cannot
      // move offset past the received data.
      offset += std::min<size_t>(NLMSG_ALIGN(header->nlmsg_len), size - offset);
      if (header->nlmsg_type == NLMSG_DONE) return owners;
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
      if (static_cast<const unix_diag_msg*>(NLMSG_DATA(header))->udiag_type != SOCK_STREAM) {
        // Only stream sockets are kept; other socket types at the same names are skipped.
        continue;
      }
      std::string name;
      uid_t owner = 0;
      // With prefix "nib", an abstract name NUL followed by "nib1" is stored as "nib1". NUL
      // followed by "nib" alone (no longer than the prefix) and any path name are skipped.
      const bool has_owner = read_name_and_owner(header, name, owner);
      // An abstract name starts with a NUL.
      if (name.size() <= prefix.size() || name[0] != '\0' ||
          name.compare(1, prefix.size(), prefix) != 0) {
        continue;
      }
      // One matching socket without an owner makes the whole answer nothing.
      if (!has_owner) return std::nullopt;
      owners[name.substr(1)] = owner;
    }
  }
}

}  // namespace nibblet::platform
