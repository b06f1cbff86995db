// The Content-Security-Policy that every embedded page is served with: scripts only from the
// program's own scheme (and the inline scripts that the page itself ships), connections only to
// the program's own scheme and to the addresses that the build allows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nibblet::framework {

// "'sha256-<base64>'" for each inline script (a script element without `src`) of an HTML text,
// in document order.
std::vector<std::string> inline_script_hashes(std::string_view html);

// The policy for a page. `connect_sources` is the build's list of outside origins that pages may
// connect to, separated by blanks (empty: none).
std::string content_security_policy(std::string_view html, std::string_view connect_sources);

// The build's allowed outside origins: the embedded /app/page-connect-sources, empty when absent.
const std::string& embedded_connect_sources();

}  // namespace nibblet::framework
