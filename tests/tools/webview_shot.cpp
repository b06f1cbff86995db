// webview_shot: loads a local test page in a real WebKitGTK web view and writes what the page
// posts back, for checks that need the real engine (canvas pictures, offline audio rendering).
//
// Usage: webview_shot [--timeout SECONDS] [--size WIDTHxHEIGHT] [--query QUERY] PAGE OUTPUT
//   PAGE       a local .html file (or a file:// URL). The page may load modules and other files
//              from the disk: file access from file URLs is allowed.
//   OUTPUT     the file to write the result to.
//   --timeout  seconds to wait for the result (default 20).
//   --size     the window's size in pixels (default 400x400).
//   --query    appended to the page's URL after "?", e.g. --query "case=head&scale=2".
//
// The page ends the run by calling
//   window.webkit.messageHandlers.shot.postMessage(result)
// A string "data:<type>;base64,<data>" (e.g. a canvas's toDataURL()) is decoded and its bytes are
// written; any other string is written as it is; any other value is written as JSON.
// An uncaught error, an unhandled promise rejection or a resource that fails to load in the page,
// a failed page load or a crashed web process ends the run with an error; the page's console
// messages go to standard output. The engine does not report an error thrown after a top-level
// await of a module: put async work in an async function and call it without awaiting, so that a
// failure becomes an unhandled rejection. A page may also report a failure of its own with
//   window.webkit.messageHandlers.shotError.postMessage(text) Needs an X display: source
//   scripts/xvfb.sh and start a server.
//
// Exit codes: 0 result written, 1 bad usage, 2 error in the page, 3 page load failed or web
// process ended, 4 output could not be written, 124 no result before the timeout.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum ExitCode : int {
  kOk = 0,
  kUsage = 1,
  kPageError = 2,
  kLoadFailed = 3,
  kWriteFailed = 4,
  kTimeout = 124,
};

struct Options {
  std::string page;
  std::string output;
  std::string query;
  int timeout_seconds = 20;
  int width = 400;
  int height = 400;
};

struct Run {
  Options options;
  int exit_code = kTimeout;
  bool finished = false;
};

// Reports errors of the page itself, including failed module and resource loads (those error
// events do not bubble, so they are caught in the capture phase).
constexpr const char* kErrorReporter = R"JS(
(() => {
  const report = (text) => {
    try { window.webkit.messageHandlers.shotError.postMessage(String(text)); } catch (e) {}
  };
  window.addEventListener('error', (e) => {
    if (e.target && e.target !== window) {
      report('failed to load ' + (e.target.src || e.target.href || e.target.tagName));
    } else {
      report((e.message || 'error') + ' at ' + (e.filename || '?') + ':' + (e.lineno || 0));
    }
  }, true);
  window.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    report('unhandled rejection: ' + ((r && (r.stack || r.message)) || r));
  });
})();
)JS";

void usage() {
  std::fprintf(stderr,
               "usage: webview_shot [--timeout SECONDS] [--size WIDTHxHEIGHT] [--query QUERY] "
               "PAGE OUTPUT\n");
}

bool parse_int(const char* text, int* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || value <= 0 || value > 100000) return false;
  *out = static_cast<int>(value);
  if (*end == '\0') return true;
  return false;
}

bool parse_size(const char* text, int* width, int* height) {
  std::string_view view(text);
  auto x = view.find('x');
  if (x == std::string_view::npos) return false;
  std::string w(view.substr(0, x));
  std::string h(view.substr(x + 1));
  return parse_int(w.c_str(), width) && parse_int(h.c_str(), height);
}

bool parse_args(int argc, char** argv, Options* options) {
  std::string positional[2];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    bool has_value = i + 1 < argc;
    if (arg == "--timeout" && has_value) {
      if (!parse_int(argv[++i], &options->timeout_seconds)) return false;
    } else if (arg == "--size" && has_value) {
      if (!parse_size(argv[++i], &options->width, &options->height)) return false;
    } else if (arg == "--query" && has_value) {
      options->query = argv[++i];
    } else if (arg.starts_with("--") || count == 2) {
      return false;
    } else {
      positional[count++] = argv[i];
    }
  }
  if (count != 2) return false;
  options->page = positional[0];
  options->output = positional[1];
  return true;
}

// The page's URL: a file:// URL as given, else the absolute file name turned into one.
std::string page_url(const Options& options) {
  std::string url;
  if (options.page.starts_with("file://")) {
    url = options.page;
  } else {
    gchar* absolute = g_canonicalize_filename(options.page.c_str(), nullptr);
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
    g_free(absolute);
    if (!uri) {
      std::fprintf(stderr, "webview_shot: %s\n", error->message);
      g_error_free(error);
      return {};
    }
    url = uri;
    g_free(uri);
  }
  if (!options.query.empty()) url += "?" + options.query;
  return url;
}

void finish(Run* run, int code) {
  if (run->finished) return;
  run->finished = true;
  run->exit_code = code;
  gtk_main_quit();
}

bool write_output(const std::string& path, const char* data, gsize size) {
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), data, static_cast<gssize>(size), &error)) {
    std::fprintf(stderr, "webview_shot: cannot write %s: %s\n", path.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

// Writes a posted string: a base64 data URL as its bytes, anything else as text.
bool write_posted_text(const std::string& path, const std::string& text) {
  constexpr std::string_view kBase64Mark = ";base64,";
  if (text.starts_with("data:")) {
    auto mark = text.find(kBase64Mark);
    if (mark != std::string::npos) {
      gsize size = 0;
      guchar* bytes = g_base64_decode(text.c_str() + mark + kBase64Mark.size(), &size);
      bool ok = write_output(path, reinterpret_cast<const char*>(bytes), size);
      g_free(bytes);
      return ok;
    }
  }
  return write_output(path, text.data(), text.size());
}

void on_result(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->finished) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  bool ok = text != nullptr && write_posted_text(run->options.output, text);
  if (text == nullptr) std::fprintf(stderr, "webview_shot: the posted value cannot be written\n");
  g_free(text);
  finish(run, ok ? kOk : kWriteFailed);
}

void on_page_error(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::fprintf(stderr, "webview_shot: page error: %s\n", text ? text : "(unknown)");
  g_free(text);
  finish(run, kPageError);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::fprintf(stderr, "webview_shot: loading %s failed: %s\n", uri, error->message);
  finish(static_cast<Run*>(data), kLoadFailed);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  std::fprintf(stderr, "webview_shot: the web process ended (reason %d)\n",
               static_cast<int>(reason));
  finish(static_cast<Run*>(data), kLoadFailed);
}

gboolean on_timeout(gpointer data) {
  auto* run = static_cast<Run*>(data);
  std::fprintf(stderr, "webview_shot: no result within %d s\n", run->options.timeout_seconds);
  finish(run, kTimeout);
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  finish(static_cast<Run*>(data), kLoadFailed);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  if (!parse_args(argc, argv, &run.options)) {
    usage();
    return kUsage;
  }
  std::string url = page_url(run.options);
  if (url.empty()) return kUsage;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "webview_shot: no display\n");
    return kUsage;
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::shot", G_CALLBACK(on_result), &run);
  g_signal_connect(content, "script-message-received::shotError", G_CALLBACK(on_page_error), &run);
  webkit_user_content_manager_register_script_message_handler(content, "shot");
  webkit_user_content_manager_register_script_message_handler(content, "shotError");
  WebKitUserScript* reporter =
      webkit_user_script_new(kErrorReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, reporter);
  webkit_user_script_unref(reporter);

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &run);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &run);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), run.options.width, run.options.height);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &run);
  gtk_widget_show_all(window);

  g_timeout_add_seconds(static_cast<guint>(run.options.timeout_seconds), on_timeout, &run);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_main();

  gtk_widget_destroy(window);
  return run.exit_code;
}
