// How much it costs to hand a canvas's pixels from the page to the program through a script
// message: a web view whose page draws a small scene into a canvas of SIDE × SIDE pixels that is
// not shown, FPS times a second, reads it back (getImageData) and posts to a script message handler
//   array   the image data itself (WebKitGTK 2.50 delivers it as a plain object, not a typed
//   array), string  the pixels as a string, one character per byte (TextDecoder windows-1252), or
//   tiny    one number: what is left of the transfer when the pixels go through shared memory and
//           only a wake-up crosses (the read-back stays).
// The program touches every frame it gets. Runs SECONDS (or until SIGTERM) and ends, printing the
// frames it got; run.sh reads the CPU time.
// Usage: frame_handover MODE SIDE FPS SECONDS
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned long long frames = 0;
unsigned long long checksum = 0;

void on_frame(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  ++frames;
  if (jsc_value_is_typed_array(value)) {
    gsize length = 0;
    const auto* data =
        static_cast<const unsigned char*>(jsc_value_typed_array_get_data(value, &length));
    for (gsize i = 0; i < length; i += 64) checksum += data[i];
  } else if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; i += 64) checksum += static_cast<unsigned char>(text[i]);
    g_free(text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s array|string|tiny SIDE FPS SECONDS\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const int side = std::atoi(argv[2]);
  const int fps = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  gtk_init(&argc, &argv);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::frame", G_CALLBACK(on_frame), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "frame");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), side, side);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  const std::string page =
      "<!doctype html><body><script>\n"
      "const side = " +
      std::to_string(side) + ", mode = '" + mode +
      "';\n"
      "const c = document.createElement('canvas'); c.width = c.height = side;\n"
      "c.style.display = 'none'; document.body.appendChild(c);\n"
      "const g = c.getContext('2d', { willReadFrequently: true }); let n = 0;\n"
      "const decoder = new TextDecoder('windows-1252');\n"
      "setInterval(() => {\n"
      "  n++; g.clearRect(0, 0, side, side); g.fillStyle = `hsl(${n % 360},60%,50%)`;\n"
      "  g.beginPath(); g.arc(side / 2, side / 2, side / 3 + (n % 9), 0, 7); g.fill();\n"
      "  const image = g.getImageData(0, 0, side, side);\n"
      "  window.webkit.messageHandlers.frame.postMessage(\n"
      "    mode === 'array' ? image.data : mode === 'string' ? decoder.decode(image.data) : "
      "image.data[n % 64]);\n"
      "}, " +
      std::to_string(1000.0 / fps) +
      ");\n"
      "</script></body>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  g_timeout_add_seconds(
      seconds,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  std::printf("frames %llu checksum %llu\n", frames, checksum);
  return 0;
}
