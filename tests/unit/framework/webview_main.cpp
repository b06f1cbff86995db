// Builds a real App from the embedded test pages, runs its loop on the main thread and the
// GoogleTest suite on a second thread; the process ends with the suite's result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "framework/application.h"
#include "webview_harness.h"

namespace nibblet::framework::testing {

// Stores or replaces the value under key, then wakes every waiter. The notify comes after the lock
// is released, so woken waiters can take it at once.
void Reports::put(const std::string& key, Json value) {
  {
    std::lock_guard lock(lock_);
    values_[key] = std::move(value);
  }
  changed_.notify_all();
}

// The predicate form of wait_for returns false only when the time is up with the key still absent.
// A value put before the call is returned without waiting, and spurious wakeups are ignored.
std::optional<Json> Reports::wait(const std::string& key, std::chrono::milliseconds timeout) {
  std::unique_lock lock(lock_);
  if (!changed_.wait_for(lock, timeout, [&] { return values_.count(key) > 0; }))
    return std::nullopt;
  return values_[key];
}

bool Reports::has(const std::string& key) {
  std::lock_guard lock(lock_);
  return values_.count(key) > 0;
}

void Reports::forget(const std::string& key) {
  std::lock_guard lock(lock_);
  values_.erase(key);
}

// A function-local static, made on first use and shared by the main thread and the test thread.
Harness& harness() {
  static Harness instance;
  return instance;
}

Json run_in_page(Window& window, const std::string& name, const std::string& body,
                 std::chrono::milliseconds timeout) {
  // The old report under name is forgotten first; otherwise a report left by an earlier case of
  // the same name would be returned at once.
  harness().reports.forget(name);
  // runCase is a page helper that runs the async function and reports its outcome under name. The
  // newline before the closing brace keeps a body that ends in a // comment from swallowing it.
  const std::string script =
      "window.runCase(" + Json(name).dump() + ", async () => {" + body + "\n});";
  // Null when the script could not be handed to the page. An empty Json, which is also null, when
  // no report came in time.
  if (!window.eval(script)) return nullptr;
  auto outcome = harness().reports.wait(name, timeout);
  return outcome ? *outcome : Json();
}

namespace {

// The program side of the test pages.
bool handle_command(AppHandle& app, const Invoke& call) {
  const std::string& name = call.command;
  if (name == "report") {
    // at throws when key is missing; value falls back to null when the page sent no value.
    harness().reports.put(call.args.at("key").get<std::string>(), call.args.value("value", Json()));
    call.responder->resolve(nullptr);
  } else if (name == "echo") {
    call.responder->resolve(call.args);
  } else if (name == "echo_raw") {
    call.responder->resolve_raw(call.args.at("text").get<std::string>());
  } else if (name == "fail") {
    call.responder->reject("it failed on purpose");
  } else if (name == "throws") {
    // Raised out of the handler so the bridge test can see it turned into a rejection carrying
    // this message.
    throw std::runtime_error("thrown by the command");
  } else if (name == "bad_text") {
    call.responder->resolve(Json(std::string("ok\xff\xfe")));
  } else if (name == "later") {
    // The responder is copied into the task so the reply can be sent after this handler has
    // already returned true.
    app.spawn_task([responder = call.responder] {
      std::this_thread::sleep_for(20ms);
      responder->resolve("done later");
    });
  } else if (name == "forgotten") {
    // The task only holds the responder and drops it, so the call ends unanswered and the page
    // gets the command ended without a reply.
    app.spawn_task([responder = call.responder] {});  // drops the call without an answer
  } else if (name == "twice") {
    call.responder->resolve("first");
    call.responder->reject("second");
  } else {
    // false marks the name as unknown, which the page receives as command not found.
    return false;
  }
  return true;
}

}  // namespace
}  // namespace nibblet::framework::testing

int main(int argc, char** argv) {
  using namespace nibblet::framework;
  using namespace nibblet::framework::testing;
  ::testing::InitGoogleTest(&argc, argv);
  // Listing tests needs no App or display, so it returns before the context is built.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  auto context = generate_context();
  if (!context) {
    std::fprintf(stderr, "context: %s\n", context.error().c_str());
    return 1;
  }
  // The managed int that the bridge test reads back as 42.
  auto state = std::make_shared<int>(42);
  auto app = AppBuilder()
                 .manage(state)
                 .invoke_handler(handle_command)
                 // A new listener of test://greeted hears a greeting at once, twice.
                 .on_listen([](AppHandle& handle, std::string_view label, std::string_view event) {
                   if (event != "test://greeted") return;
                   for (int n = 1; n <= 2; ++n) {
                     (void)handle.emit_to(label, event, Json{{"label", label}, {"n", n}});
                   }
                 })
                 .setup([](AppHandle& handle) -> nibblet::Status {
                   harness().setup_calls++;
                   harness().main_existed_at_setup = handle.get_window("main") != nullptr;
                   return nibblet::Status::success();
                 })
                 .build(std::move(context.value()));
  if (!app) {
    std::fprintf(stderr, "build: %s\n", app.error().c_str());
    return 1;
  }
  harness().app = app.value().handle();
  // The suite waits up to 20 s for the main page's ready report, so no test runs before that page
  // and its bridge are up. exit then hands the suite's result to the loop.
  std::thread([] {
    int result = 1;
    if (harness().reports.wait("ready:main", 20s)) {
      result = RUN_ALL_TESTS();
    } else {
      std::fprintf(stderr, "the test page never reported ready\n");
    }
    harness().app->exit(result);
  }).detach();
  // Blocks in the main thread's loop until exit is called from the test thread.
  app.value().run();
}
