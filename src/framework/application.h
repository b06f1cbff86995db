// Building and running the application:
//
//   auto context = framework::generate_context();          // the embedded manifest
//   auto app = framework::AppBuilder()
//                  .manage(state)                           // std::shared_ptr<AppState>
//                  .invoke_handler(command_dispatcher)
//                  .setup(setup_hook)
//                  .build(std::move(context.value()));
//   app.value().run();                                      // never returns
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/result.h"
#include "framework/app_handle.h"
#include "framework/context.h"
#include "framework/runtime_hooks.h"

namespace nibblet::framework {

class Runtime;

class App {
 public:
  App(App&&) = default;
  App& operator=(App&&) = default;

  // Runs the GTK main loop on this thread (the one that built the App) until the process ends:
  // when the loop is ready it opens the manifest's windows and then calls the setup hook once.
  // A failing setup hook ends the process with code 101. Keeping to one running copy is the
  // program's own guard (platform/single_instance.h), taken before the App is built.
  [[noreturn]] void run();

  // A handle for the program's own use (e.g. tests that drive windows from another thread).
  AppHandlePtr handle();

 private:
  friend class AppBuilder;
  explicit App(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
  std::shared_ptr<Runtime> runtime_;
};

class AppBuilder {
 public:
  // The one piece of managed state, reachable through AppHandle::state<T>().
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> state) {
    hooks_.managed_state = ManagedState(std::move(state));
    return *this;
  }

  // Called on the main thread for every command that a page invokes.
  AppBuilder& invoke_handler(CommandHandler handler);

  // Called once on the main thread after the manifest's windows are created; an error is fatal.
  AppBuilder& setup(SetupHook hook);

  // Hears, on the main thread, what the framework decided about the display, one line at a time.
  AppBuilder& log(LogHook hook);

  // Called on the main thread each time a page subscribes to an event, once the subscription
  // stands, its answer is on the way and the events queued before it have gone out: what the hook
  // sends to that window reaches the new listener after them (the page's bridge keeps an event
  // that comes before the listener is in place).
  AppBuilder& on_listen(ListenHook hook);

  // Initialises GTK and the web context on the calling thread, which must then call run().
  Result<App> build(Context context);

 private:
  RuntimeHooks hooks_;
};

}  // namespace nibblet::framework
