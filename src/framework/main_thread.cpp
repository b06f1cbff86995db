#include "framework/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace nibblet::framework::main_thread {
namespace {

std::mutex queue_lock;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;
std::thread::id main_id;

gboolean drain(gpointer) {
  // Take one batch at a time; tasks posted while it runs go to the next dispatch, behind it.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_lock);
    batch.swap(queue);
    drain_scheduled = false;
  }
  for (auto& task : batch) task();
  return G_SOURCE_REMOVE;
}

}  // namespace

void bind_current() {
  main_id = std::this_thread::get_id();
}

bool is_current() {
  return std::this_thread::get_id() == main_id;
}

void post(std::function<void()> task) {
  std::lock_guard lock(queue_lock);
  queue.push_back(std::move(task));
  if (!drain_scheduled) {
    drain_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  }
}

void run_or_post(std::function<void()> task) {
  if (is_current()) {
    task();
  } else {
    post(std::move(task));
  }
}

}  // namespace nibblet::framework::main_thread
