// How long a key press takes from injection to the forwarder's pet://key, through the real
// RECORD hook, channel and forwarder. Prints per-stage latency figures; asserts nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/page_events.h"
#include "framework/app_handle.h"
#include "global_hook/hook_listener.h"
#include "input/input_channel.h"
#include "input/input_forwarder.h"
#include "input/input_listener.h"

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status  // Xlib's macro; the framework's Status is meant below

namespace {

using Clock = std::chrono::steady_clock;
using nibblet::framework::Json;

// Arrival times of the k-th key press at one stage.
class Stamps {
 public:
  explicit Stamps(size_t capacity) : times_(capacity) {}
  void stamp() {
    const size_t k = count_.fetch_add(1);
    if (k < times_.size()) times_[k] = Clock::now();
  }
  size_t count() const { return std::min(count_.load(), times_.size()); }
  Clock::time_point at(size_t k) const { return times_[k]; }

 private:
  std::vector<Clock::time_point> times_;
  std::atomic<size_t> count_ = 0;
};

// Stands in for the framework: stamps each pet://key as it is handed over.
class TimingApp : public nibblet::framework::AppHandle {
 public:
  explicit TimingApp(Stamps& keys) : keys_(keys) {}
  nibblet::framework::AppHandlePtr clone() override { return nullptr; }
  nibblet::framework::WindowPtr get_window(std::string_view) override { return nullptr; }
  nibblet::Result<nibblet::framework::WindowPtr> create_window(
      const nibblet::framework::WindowConfig&) override {
    return nibblet::Error{"not here"};
  }
  nibblet::Status emit_to(std::string_view, std::string_view event, const Json&) override {
    if (event == nibblet::kKeyEvent) keys_.stamp();
    return {};
  }
  void exit(int) override {}
  void spawn_task(std::function<void()>) override {}
  nibblet::Result<std::string> webview_version() override { return std::string(); }
  std::optional<nibblet::framework::Image> default_window_icon() override { return {}; }
  nibblet::Status build_tray(nibblet::framework::TrayConfig) override { return {}; }

 protected:
  nibblet::framework::ManagedState managed_state() override { return {}; }

 private:
  Stamps& keys_;
};

// Latency of each measured press: stamps[offset + k] - injected[k].
void report(const char* name, const std::vector<Clock::time_point>& injected, const Stamps& stamps,
            size_t offset) {
  std::vector<double> micros;
  for (size_t k = 0; k < injected.size() && offset + k < stamps.count(); ++k) {
    micros.push_back(
        std::chrono::duration<double, std::micro>(stamps.at(offset + k) - injected[k]).count());
  }
  std::printf("%-28s arrived %zu/%zu", name, micros.size(), injected.size());
  if (micros.empty()) {
    std::printf("\n");
    return;
  }
  std::sort(micros.begin(), micros.end());
  auto pct = [&](double p) {
    return micros[std::min(micros.size() - 1, static_cast<size_t>(p * micros.size()))];
  };
  std::printf("  median %8.1f us  p90 %8.1f us  p99 %8.1f us  max %8.1f us\n", pct(0.5), pct(0.9),
              pct(0.99), micros.back());
}

}  // namespace

int main(int argc, char** argv) {
  size_t presses = 500;
  long interval_us = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--presses")) presses = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--interval-us")) interval_us = std::strtol(argv[i + 1], nullptr, 10);
  }

  // Room for the warm-up presses too.
  Stamps at_hook(presses + 256);
  Stamps at_forwarder(presses + 256);
  auto [sender, receiver] = nibblet::make_input_channel();

  // The hook thread as the program runs it, with a stamp before the callback's channel send.
  std::thread([&at_hook, sender = sender] {
    nibblet::run_hook_listener(
        [&at_hook, sender](const nibblet::HookEvent& event) {
          if (std::holds_alternative<nibblet::HookEvent::KeyDown>(event.kind)) at_hook.stamp();
          nibblet::on_hook_event(sender, event);
        },
        [](std::string message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    std::fprintf(stderr, "the hook listener ended (no X display or no RECORD?)\n");
    std::exit(1);
  }).detach();
  std::thread([&at_forwarder, receiver = std::move(receiver)]() mutable {
    nibblet::forward_input_events(
        std::make_shared<TimingApp>(at_forwarder), std::move(receiver),
        nibblet::ForwarderEnvironment::of(std::make_shared<nibblet::StateMachine>()));
  }).detach();

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const KeyCode a = XKeysymToKeycode(display, XK_a);
  // One press to know the hook is live; it is not measured.
  for (int attempt = 0; at_forwarder.count() == 0; ++attempt) {
    if (attempt == 200) {
      std::fprintf(stderr, "no key press came through\n");
      return 1;
    }
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Warm-up stamps come first; measured press k is stamp warm + k.
  const size_t warm_hook = at_hook.count();
  const size_t warm_forwarder = at_forwarder.count();

  std::vector<Clock::time_point> injected;
  injected.reserve(presses);
  for (size_t k = 0; k < presses; ++k) {
    injected.push_back(Clock::now());
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XFlush(display);
    if (interval_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(interval_us));
  }
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::printf("%zu key presses, %ld us apart (XTEST -> RECORD -> channel -> forwarder)\n", presses,
              interval_us);
  report("injection -> hook callback", injected, at_hook, warm_hook);
  report("injection -> pet://key", injected, at_forwarder, warm_forwarder);
  std::fflush(stdout);
  std::_Exit(0);  // the hook and input threads never end
}
