/*
 * Forwards the App's run and handle calls to its Runtime, and gathers the builder's hooks into one
 * RuntimeHooks value that build moves into a new Runtime. Since build moves the hooks out, a
 * builder is good for one build only.
 */
#include "framework/application.h"

#include "framework/runtime.h"

namespace nibblet::framework {

void App::run() {
  runtime_->run();
}

AppHandlePtr App::handle() {
  return runtime_->handle();
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  hooks_.command_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  hooks_.setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::log(LogHook hook) {
  hooks_.log = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_listen(ListenHook hook) {
  hooks_.on_listen = std::move(hook);
  return *this;
}

// Initialisation runs before any App exists, so a failure returns only the error text and the
// Runtime is freed when this function returns.
Result<App> AppBuilder::build(Context context) {
  auto runtime = std::make_shared<Runtime>(std::move(context), std::move(hooks_));
  Status initialised = runtime->initialise();
  if (!initialised) return Error{initialised.error()};
  return App(std::move(runtime));
}

}  // namespace nibblet::framework
