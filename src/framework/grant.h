// The permission grant of the manifest: which of the framework's own operations the pages of which
// windows may call. Operations are named "<group>:<operation>", e.g. "event:listen".
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

namespace nibblet::framework {

struct Grant {
  std::string identifier;
  std::vector<std::string> windows;  // exact labels, no patterns
  std::set<std::string, std::less<>> operations;

  bool allows(std::string_view window_label, std::string_view operation) const;
};

// Expands manifest permissions ("core:<group>:default", "core:<group>:allow-<operation>") into
// operation names; an unknown permission is an error.
Result<std::set<std::string, std::less<>>> expand_permissions(
    const std::vector<std::string>& permissions);

}  // namespace nibblet::framework
