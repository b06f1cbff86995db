// The running App that the web-view tests share. The App owns the main thread; the tests run on
// a second thread and reach windows only through the AppHandle, as the program's threads do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/app_handle.h"

namespace nibblet::framework::testing {

using namespace std::chrono_literals;

// Values that pages send with the `report` command, by key.
class Reports {
 public:
  void put(const std::string& key, Json value);
  std::optional<Json> wait(const std::string& key, std::chrono::milliseconds timeout = 5s);
  bool has(const std::string& key);
  void forget(const std::string& key);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Json> values_;
};

struct Harness {
  AppHandlePtr app;
  Reports reports;
  std::atomic<int> setup_calls{0};
  std::atomic<bool> main_existed_at_setup{false};
};

Harness& harness();

// Runs `body` (the text of an async JavaScript function body) in the window's page and returns
// {"ok": true, "value": ...} or {"ok": false, "error": "..."}; null when the page never answered.
Json run_in_page(Window& window, const std::string& name, const std::string& body,
                 std::chrono::milliseconds timeout = 5s);

// Waits until `done` holds or the time is up.
template <class F>
bool eventually(F done, std::chrono::milliseconds timeout = 3s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

}  // namespace nibblet::framework::testing
