// Start-up: guard, configuration, state, application, event loop.
#include "main/app_main.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/debug_log.h"
#include "app/identity.h"
#include "commands/app_state.h"
#include "commands/command_dispatcher.h"
#include "config/config_file.h"
#include "framework/application.h"
#include "main/setup_app.h"
#include "platform/single_instance.h"

namespace nibblet {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<Result<framework::Context>> context;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->context.emplace(framework::generate_context());
  return nullptr;
}

// The manifest is read on a thread of its own with a large stack; the main thread waits for it.
Result<framework::Context> generate_context_on_big_stack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  ContextJob job;
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(failed));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

int app_main(int, char**, const ContextAdjustment& adjust_context) {
  auto guard = platform::take_single_instance_guard();
  // A second copy says them too: why it took seconds to end.
  for (const std::string& notice : guard.notices) {
    std::fprintf(stderr, "%s\n", notice.c_str());
    append_debug_log(notice);
  }
  if (guard.second_copy) return 0;
  std::shared_ptr<platform::OpenSettingsEvent> open_settings_event = std::move(guard.event);

  auto [config, path] = load_config();

  auto builder = framework::AppBuilder();
  // The guard above is the only one: a second copy has signalled the first and ended already.
  builder.manage(std::make_shared<AppState>(path, config))
      .invoke_handler(command_dispatcher)
      .log([](std::string_view line) { append_debug_log(line); })
      // A page that subscribes late still starts from the pet's current state.
      .on_listen([](framework::AppHandle& handle, std::string_view label, std::string_view event) {
        handle.state<AppState>().state_machine->on_page_listen(label, event);
      })
      .setup([open_settings_event](framework::AppHandle& handle) {
        return setup_app(handle, open_settings_event);
      });

  auto context = generate_context_on_big_stack();
  if (!context) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 context.error().c_str());
    return 101;
  }
  if (adjust_context) adjust_context(context.value());

  auto app = builder.build(std::move(context.value()));
  if (!app) {
    std::fprintf(stderr, NIBBLET_DISPLAY_NAME "启动失败: %s\n", app.error().c_str());
    return 101;
  }
  app.value().run();
}

}  // namespace nibblet
