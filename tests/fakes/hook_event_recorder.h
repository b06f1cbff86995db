// Collects what a hook back end delivers, as readable text ("key KeyA", "left", "move 10,20"), so
// tests can wait for a marker event and compare what came before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "global_hook/hook_event.h"
#include "global_hook/key_table.h"

namespace nibblet::testing {

inline std::string describe(const HookEvent& event) {
  if (auto* key = std::get_if<HookEvent::KeyDown>(&event.kind)) {
    return "key " + hook_key_name(key->key);
  }
  if (std::holds_alternative<HookEvent::ButtonDown>(event.kind)) return "left";
  const auto& move = std::get<HookEvent::PointerMove>(event.kind);
  return "move " + std::to_string(static_cast<int>(move.x)) + "," +
         std::to_string(static_cast<int>(move.y));
}

class HookEventRecorder {
 public:
  void add(const HookEvent& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(describe(event));
    }
    changed_.notify_all();
  }

  // Everything up to and including the first `marker`, which is then taken away; nothing after.
  // When the marker never comes, everything that did arrive (so a comparison shows it).
  std::vector<std::string> until(const std::string& marker,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    const bool seen = changed_.wait_for(lock, timeout, [&] {
      for (const auto& event : events_) {
        if (event == marker) return true;
      }
      return false;
    });
    if (!seen) return events_;
    std::vector<std::string> taken;
    auto it = events_.begin();
    while (true) {
      taken.push_back(*it);
      it = events_.erase(it);
      if (taken.back() == marker) break;
    }
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

}  // namespace nibblet::testing
