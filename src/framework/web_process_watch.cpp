// The answer watch over the web process that every window shares: while a page runs in it, a
// trivial script is sent to it now and then, and one that has not answered for
// WebProcessRestarts::kAnswerLimit is ended, so that the windows load their pages in a new one
// (web_process_restarts.h decides; the windows log the end and reload).
#include <cstdint>
#include <memory>

#include "framework/runtime.h"
#include "framework/web_window.h"

namespace nibblet::framework {
namespace {

// Runs on the web process's main thread, where the page runs: a hang there leaves it unanswered.
constexpr char kProbeScript[] = "0";

struct Probe {
  std::weak_ptr<Runtime> runtime;
  std::uint64_t serial;
};

void on_probe_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  // A result, or an error (the script failed, or the view or its web process went): either way
  // the call came back; an error of a web process that ended is too late to count.
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (auto runtime = probe->runtime.lock()) runtime->web_process_restarts().answered(probe->serial);
  delete probe;
}

}  // namespace

gboolean Runtime::on_answer_watch(gpointer data) {
  auto* self = static_cast<Runtime*>(data);
  // The windows share the web process: the page of any of them answers for it.
  std::shared_ptr<WebWindow> asked;
  for (const auto& window : self->windows_now()) {
    if (window->runs_page()) {
      asked = window;
      break;
    }
  }
  if (!asked) return G_SOURCE_CONTINUE;
  switch (self->restarts_.watch(WebProcessRestarts::Clock::now())) {
    case WebProcessRestarts::Watch::kWait:
      break;
    case WebProcessRestarts::Watch::kAsk:
      webkit_web_view_evaluate_javascript(
          asked->web_view(), kProbeScript, -1, nullptr, nullptr, nullptr, on_probe_answer,
          new Probe{self->weak_from_this(), self->restarts_.probe_serial()});
      break;
    case WebProcessRestarts::Watch::kEnd:
      // Every window hears the end and loads its page again (WebWindow).
      webkit_web_view_terminate_web_process(asked->web_view());
      break;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace nibblet::framework
