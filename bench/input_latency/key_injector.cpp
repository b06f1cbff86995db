// Injects a burst of key presses with XTEST and prints, per press, its letter and the wall-clock
// time of its injection, for the full-path figures of bench/input_latency (the page stamps the same
// clock). The letters a..y take turns so that stamps can be matched to presses even when some are
// lost; the warm-up presses use z, which the matching ignores. Each press is put off by a random
// part of a millisecond, so that presses fall evenly within the page clock's whole-ms steps and
// the floored stamps are off by half a step on average, whatever the interval.
//   key_injector [--presses N] [--interval-us N] [--warmup N]
// Output: one line per measured press, "<letter> <unix ms>", after the burst.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

double unix_ms_now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void press(Display* display, KeyCode code) {
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  long presses = 300;
  long interval_us = 20000;
  long warmup = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--presses"))
      presses = value;
    else if (!std::strcmp(argv[i], "--interval-us"))
      interval_us = value;
    else if (!std::strcmp(argv[i], "--warmup"))
      warmup = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (presses < 1 || interval_us < 0 || warmup < 0) {
    std::fprintf(stderr, "--presses must be at least 1, --interval-us and --warmup not negative\n");
    return 2;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTEST\n");
    return 1;
  }
  constexpr int kLetters = 25;  // a..y
  KeyCode letters[kLetters];
  for (int k = 0; k < kLetters; ++k) letters[k] = XKeysymToKeycode(display, XK_a + k);
  const KeyCode warm = XKeysymToKeycode(display, XK_z);

  // Wakes the whole path (hook, forwarder, page) before anything is measured.
  for (long k = 0; k < warmup; ++k) {
    press(display, warm);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (warmup > 0) std::this_thread::sleep_for(std::chrono::milliseconds(700));

  // On a fixed schedule, so that a late wake-up does not shift every later press.
  std::vector<double> injected(presses);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> sub_ms(0, 999);
  const auto start = steady_clock::now();
  for (long k = 0; k < presses; ++k) {
    std::this_thread::sleep_until(start + microseconds(interval_us * k + sub_ms(random)));
    injected[k] = unix_ms_now();
    press(display, letters[k % kLetters]);
  }
  XSync(display, False);
  XCloseDisplay(display);
  for (long k = 0; k < presses; ++k) {
    std::printf("%c %.3f\n", static_cast<char>('a' + k % kLetters), injected[k]);
  }
  return 0;
}
