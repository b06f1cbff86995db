/*
 * Makes the program single-instance through GApplication. register_single_instance claims the
 * identifier on the session bus and holds it in the first copy; a later copy forwards its own
 * command line, read from /proc/self/cmdline, to the running copy. In the running copy,
 * on_command_line unpacks the arguments and the working directory and hands them to the stored
 * callback.
 */
#include "framework/single_instance.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace nibblet::framework {
namespace {

// Never starts a bus of its own: only an address in the environment or the user's bus socket.
bool session_bus_available() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime_dir || !*runtime_dir) return false;
  const std::string socket = std::string(runtime_dir) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

// Splits the NUL-separated command line: "app\0-x\0" gives {"app", "-x"} because the trailing NUL
// ends the loop, and a last piece without a NUL is still kept.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* callback = static_cast<SecondCopyCallback*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  (*callback)(std::move(args), cwd ? cwd : "");
  // The status reported back to the copy that sent the command line.
  return 0;
}

}  // namespace

bool register_single_instance(const std::string& identifier, SecondCopyCallback on_second_copy) {
  // Without a bus, or with an identifier GApplication rejects, no uniqueness is attempted and the
  // caller carries on as a first copy.
  if (!session_bus_available() || !g_application_id_is_valid(identifier.c_str())) return false;
  GApplication* app = g_application_new(identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  auto* callback = new SecondCopyCallback(std::move(on_second_copy));  // lives with the process
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), callback);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    g_clear_error(&error);
    g_object_unref(app);
    // Registration failed, so nothing will call the callback and it can be freed here.
    delete callback;
    return false;
  }
  if (!g_application_get_is_remote(app)) {
    g_application_hold(app);  // the first copy keeps the name until it ends
    return false;
  }
  // The caller's argv is not passed in, so the process's own arguments are read back; argv ends
  // with the null entry GApplication expects.
  std::vector<std::string> args = own_arguments();
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // In a later copy this sends the command line to the first copy and returns once that copy has
  // handled it.
  g_application_run(app, static_cast<int>(args.size()), argv.data());
  return true;
}

}  // namespace nibblet::framework
