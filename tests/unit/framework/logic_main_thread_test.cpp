// Work handed to the main loop from other threads runs there, in the order it was handed over.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/main_thread.h"

namespace nibblet::framework {
namespace {

TEST(MainThread, QueuedWorkRunsInOrderOnTheLoopThread) {
  main_thread::bind_current();
  std::vector<int> order;  // touched only on this thread
  std::atomic<bool> all_on_main{true};
  std::atomic<int> answered{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_FALSE(main_thread::is_current());
    for (int i = 0; i < 500; ++i) {
      main_thread::run_or_post([&, i] {
        if (!main_thread::is_current()) all_on_main = false;
        order.push_back(i);
      });
    }
    // A query waits and sees everything queued before it.
    answered = main_thread::call([&] { return static_cast<int>(order.size()); });
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  EXPECT_TRUE(all_on_main);
  EXPECT_EQ(answered, 500);
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);

  // On the main thread itself the work runs at once.
  bool ran = false;
  main_thread::run_or_post([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(main_thread::call([] { return 7; }), 7);
}

}  // namespace
}  // namespace nibblet::framework
