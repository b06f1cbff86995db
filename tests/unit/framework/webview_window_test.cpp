// Windows driven from a thread other than the main one, as the program's threads drive them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "framework/main_thread.h"
#include "framework/web_window.h"
#include "webview_harness.h"

// Last: X11 defines macros (None, Bool) that clash with the headers above.
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace nibblet::framework::testing {
namespace {

// EXPECT rather than ASSERT because ASSERT needs a void function. A missing window is recorded as
// a failure and null is returned.
WindowPtr window_of(const char* label) {
  auto window = harness().app->get_window(label);
  EXPECT_NE(window, nullptr) << label;
  return window;
}

// Runs `xdotool` with the arguments; true when it succeeded.
bool xdotool(const std::string& args) {
  // std::system returns the shell's status, which is 0 only when xdotool exited with 0. Its output
  // is discarded.
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// What the window manager is told: a window whose size hints pin min = max cannot be resized.
bool user_resizable(GtkWidget* toplevel) {
  // Reads the normal hints GTK set on the X window, and counts a window with none as resizable.
  // For example, min and max both set to 340x340 gives not resizable.
  GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), &hints,
                         &supplied)) {
    return true;
  }
  const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                     hints.min_width == hints.max_width && hints.min_height == hints.max_height;
  return !fixed;
}

int page_presses(Window& window) {
  const Json outcome = run_in_page(window, "presses", "return window.presses;");
  // -1 when the outcome has no value member, as a failed or unanswered run does.
  return outcome.value("value", -1);
}

TEST(Windows, PetWindowIsMadeAsTheManifestSays) {
  auto window = std::dynamic_pointer_cast<WebWindow>(window_of("main"));
  ASSERT_NE(window, nullptr);
  // GTK may only be used on the main thread, so the facts are gathered inside main_thread::call,
  // which returns the lambda's Json to this thread.
  const Json facts = main_thread::call([&] {
    GtkWidget* widget = gtk_widget_get_toplevel(GTK_WIDGET(window->web_view()));
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    GdkRGBA background;
    webkit_web_view_get_background_color(window->web_view(), &background);
    return Json{
        {"title", gtk_window_get_title(gtk_window)},
        {"decorated", static_cast<bool>(gtk_window_get_decorated(gtk_window))},
        {"user_resizable", user_resizable(widget)},
        {"skip_taskbar", static_cast<bool>(gtk_window_get_skip_taskbar_hint(gtk_window))},
        {"skip_pager", static_cast<bool>(gtk_window_get_skip_pager_hint(gtk_window))},
        {"rgba_visual", gtk_widget_get_visual(widget) ==
                            gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))},
        {"app_paintable", static_cast<bool>(gtk_widget_get_app_paintable(widget))},
        {"background_alpha", background.alpha},
        {"size", {width, height}},
    };
  });
  // These are the values the test pages' manifest gives the main window.
  EXPECT_EQ(facts, (Json{{"title", "认真的团子"},
                         {"decorated", false},
                         {"user_resizable", false},
                         {"skip_taskbar", true},
                         {"skip_pager", true},
                         {"rgba_visual", true},
                         {"app_paintable", true},
                         {"background_alpha", 1.0},  // no compositing manager here
                         {"size", {340, 340}}}));
}

// What the pet window's view shows with: its background's opacity and WebKit's rendering path.
Json view_look(WebWindow& window) {
  // Both readings are taken on the main thread. composited is true only for the ALWAYS
  // acceleration policy.
  return main_thread::call([&] {
    GdkRGBA background;
    webkit_web_view_get_background_color(window.web_view(), &background);
    const auto policy = webkit_settings_get_hardware_acceleration_policy(
        webkit_web_view_get_settings(window.web_view()));
    return Json{{"background_alpha", background.alpha},
                {"composited", policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS}};
  });
}

TEST(Windows, ThePetWindowIsSeeThroughWhileACompositingManagerRuns) {
  auto window = std::dynamic_pointer_cast<WebWindow>(window_of("main"));
  ASSERT_NE(window, nullptr);
  const Json opaque{{"background_alpha", 1.0}, {"composited", false}};
  const Json see_through{{"background_alpha", 0.0}, {"composited", true}};
  EXPECT_EQ(view_look(*window), opaque);

  const pid_t compositor = fork();
  ASSERT_GE(compositor, 0);
  if (compositor == 0) {
    execlp("xcompmgr", "xcompmgr", "-n", static_cast<char*>(nullptr));
    // Runs only if exec failed, and _exit ends the child without running the parent's exit
    // handlers or GoogleTest teardown.
    _exit(127);
  }
  // Once a compositing manager runs, the background turns transparent and WebKit always
  // composites, within 10 s. On failure the current look is printed.
  EXPECT_TRUE(eventually([&] { return view_look(*window) == see_through; }, 10s))
      << view_look(*window);
  kill(compositor, SIGTERM);
  // The child is stopped and reaped before the next check so the look can revert.
  waitpid(compositor, nullptr, 0);
  // The background turns opaque at once; WebKit's composited path stays until the page's web
  // process ends, since leaving it under a running page crashes that process at its next resize.
  const Json opaque_still_composited{{"background_alpha", 1.0}, {"composited", true}};
  EXPECT_TRUE(eventually([&] { return view_look(*window) == opaque_still_composited; }, 10s))
      << view_look(*window);
}

TEST(Windows, RequestsFromAnotherThreadKeepTheirOrder) {
  ASSERT_FALSE(main_thread::is_current());
  auto window = window_of("main");
  for (int i = 0; i < 20; ++i) {
    // Twenty moves are queued from this thread. Reading the position afterwards shows the last one
    // won: x = 100 + 19 × 7 = 233 and y = 50 + 19 × 3 = 107.
    ASSERT_TRUE(window->set_position(LogicalPosition{100.0 + i * 7, 50.0 + i * 3}));
  }
  auto position = window->outer_position();
  ASSERT_TRUE(position) << position.error();
  EXPECT_EQ(position.value().x, 100 + 19 * 7);
  EXPECT_EQ(position.value().y, 50 + 19 * 3);

  // With the scale factor of 1 checked below, physical and logical positions coincide.
  ASSERT_TRUE(window->set_position(PhysicalPosition{321, 123}));
  position = window->outer_position();
  ASSERT_TRUE(position);
  EXPECT_EQ(position.value().x, 321);
  EXPECT_EQ(position.value().y, 123);
}

TEST(Windows, ScaleFactorAndMonitorOfTheXServer) {
  auto window = window_of("main");
  auto scale = window->scale_factor();
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale.value(), 1.0);
  auto monitor = window->current_monitor();
  ASSERT_TRUE(monitor) << monitor.error();
  ASSERT_TRUE(monitor.value().has_value());
  const Monitor& m = *monitor.value();
  EXPECT_EQ(m.size.width, 1280u);  // the private Xvfb's screen
  EXPECT_EQ(m.size.height, 800u);
  EXPECT_EQ(m.position.x, 0);
  EXPECT_EQ(m.scale_factor, 1.0);
  // The work area may be smaller than the screen, never larger.
  EXPECT_LE(m.work_area_size.width, m.size.width);
}

TEST(Windows, ClickThroughLetsThePointerPass) {
  auto window = window_of("main");
  ASSERT_TRUE(window->set_position(LogicalPosition{400, 200}));
  ASSERT_TRUE(window->outer_position());
  const int before = page_presses(*window);
  // With the window at 400,200, screen point 560,360 lands 160,160 inside it, where the page
  // counts presses.
  ASSERT_TRUE(xdotool("mousemove 560 360 click 1"));
  ASSERT_TRUE(eventually([&] { return page_presses(*window) == before + 1; }))
      << "a click reaches the page";

  ASSERT_TRUE(window->set_ignore_cursor_events(true));
  ASSERT_TRUE(window->outer_position());  // the request has been carried out
  // 570,370 is inside the same area. After 200 ms the count must still be before + 1.
  ASSERT_TRUE(xdotool("mousemove 570 370 click 1"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(page_presses(*window), before + 1) << "the click went through the window";

  // Turning click-through off again restores delivery, so the next click brings the count to
  // before + 2.
  ASSERT_TRUE(window->set_ignore_cursor_events(false));
  ASSERT_TRUE(window->outer_position());
  ASSERT_TRUE(xdotool("mousemove 560 360 click 1"));
  EXPECT_TRUE(eventually([&] { return page_presses(*window) == before + 2; }));
}

TEST(Windows, PressOnADragRegionMovesTheWindow) {
  auto window = window_of("main");
  ASSERT_TRUE(window->set_position(LogicalPosition{300, 100}));
  ASSERT_TRUE(window->outer_position());
  // The window is at 300,100 and the press at 400,200 is on a drag region. The pointer then
  // travels 60 right and 40 down, so the window ends at 360,140.
  ASSERT_TRUE(xdotool("mousemove 400 200 mousedown 1"));
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(xdotool("mousemove 430 220"));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(xdotool("mousemove 460 240"));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(xdotool("mouseup 1"));
  EXPECT_TRUE(eventually([&] {
    auto position = window->outer_position();
    return position && position.value().x == 360 && position.value().y == 140;
  })) << "moved by the pointer's travel";
}

TEST(Windows, SettingsWindowIsCreatedFromAnotherThreadAndReportsItsLoads) {
  std::mutex lock;
  std::vector<std::pair<std::string, PageLoadEvent>> loads;
  WindowConfig config;
  config.label = "settings";
  config.url = "index.html?w=settings";
  config.title = "Settings";
  config.inner_size = {620, 460};
  config.min_inner_size = LogicalSize{620, 460};
  config.resizable = false;
  config.centered = true;
  config.skip_taskbar = true;
  // on_page_load runs on the main thread while this thread reads loads, hence the mutex.
  config.on_page_load = [&](Window& window, const std::string& url, PageLoadEvent event) {
    EXPECT_TRUE(main_thread::is_current());
    EXPECT_EQ(window.label(), "settings");
    std::lock_guard guard(lock);
    loads.emplace_back(url, event);
  };
  auto created = harness().app->create_window(config);
  ASSERT_TRUE(created) << created.error();
  auto settings = created.value();
  EXPECT_EQ(harness().app->get_window("settings"), settings);
  ASSERT_TRUE(harness().reports.wait("ready:settings"));

  // A second window with a live label is refused with this message, and the first stays in place.
  auto again = harness().app->create_window(config);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window labelled `settings` already exists");

  const std::string url = "nibblet://app/index.html?w=settings";
  // The first load must report one start and one finish before the list is compared.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard guard(lock);
    return loads.size() == 2;
  }));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(loads, (std::vector<std::pair<std::string, PageLoadEvent>>{
                         {url, PageLoadEvent::kStarted}, {url, PageLoadEvent::kFinished}}));
  }

  // Centred on the 1280x800 screen.
  auto position = settings->outer_position();
  ASSERT_TRUE(position);
  // (1280 − 620) / 2 = 330 and (800 − 460) / 2 = 170.
  EXPECT_EQ(position.value().x, (1280 - 620) / 2);
  EXPECT_EQ(position.value().y, (800 - 460) / 2);

  // A reload is reported like any other load.
  harness().reports.forget("ready:settings");
  // The reload must produce a new ready report.
  ASSERT_TRUE(settings->eval("location.reload()"));
  ASSERT_TRUE(harness().reports.wait("ready:settings"));

  ASSERT_TRUE(settings->show());
  ASSERT_TRUE(settings->unminimize());
  ASSERT_TRUE(settings->destroy());
  EXPECT_TRUE(eventually([] { return harness().app->get_window("settings") == nullptr; }));
  // After destroy, calls through the kept pointer fail instead of acting on the window.
  EXPECT_FALSE(settings->set_focus());
  EXPECT_FALSE(settings->outer_position());
  EXPECT_FALSE(settings->eval("1"));
}

TEST(Windows, PagesOfOtherAddressesAreRefusedForNewWindows) {
  // Only the program's own pages are accepted. The http, data, file and empty addresses each fail,
  // and putting the url in the label keeps every label distinct.
  for (const char* url : {"http://127.0.0.1:9/", "data:text/html,x", "file:///etc/passwd", ""}) {
    WindowConfig config;
    config.label = std::string("refused") + url;
    config.url = url;
    auto created = harness().app->create_window(config);
    EXPECT_FALSE(created) << url;
  }
}

int web_processes_of_this_process() {
  int count = 0;
  const std::string parent = std::to_string(getpid());
  // Counts children of this process whose /proc stat names a WebKit web process. stat cuts the
  // name to 15 characters, hence the prefix WebKitWebProces.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && line.find("(WebKitWebProces") != std::string::npos) ++count;
  }
  return count;
}

TEST(Windows, TwoWindowsShareOneWebProcess) {
  WindowConfig config;
  config.label = "second";
  config.url = "index.html?w=second";
  config.inner_size = {100, 100};
  auto second = harness().app->create_window(config);
  ASSERT_TRUE(second);
  ASSERT_TRUE(harness().reports.wait("ready:second"));
  // With main and second both open, a count of one means they share the web process.
  EXPECT_EQ(web_processes_of_this_process(), 1);
  ASSERT_TRUE(second.value()->destroy());
}

TEST(Application, TrayIsBuiltWithoutATrayHost) {
  auto& app = *harness().app;
  TrayConfig config;
  config.id = "main";
  config.tooltip = "tip";
  config.menu = {{"open_settings", "Settings", true}, {"quit", "Quit", true}};
  config.icon = app.default_window_icon();
  ASSERT_TRUE(config.icon.has_value());  // the test pages carry an icon
  // The icon is the app's default window icon, 4x3 in the test pages.
  EXPECT_EQ(config.icon->width, 4u);
  EXPECT_EQ(config.icon->height, 3u);
  // Built even though no tray host runs on this display.
  EXPECT_TRUE(app.build_tray(config));
  EXPECT_FALSE(app.build_tray(config)) << "the id is in use";

  TrayConfig plain;
  plain.id = "plain";
  EXPECT_TRUE(app.build_tray(plain));

  TrayConfig broken;
  broken.id = "broken";
  broken.icon = Image{{1, 2, 3}, 2, 2};
  // A tray whose icon cannot be used is refused, while the tray with no icon above is accepted.
  EXPECT_FALSE(app.build_tray(broken));
}

TEST(Application, VersionAndTasks) {
  auto version = harness().app->webview_version();
  ASSERT_TRUE(version);
  // Accepts only three dot-separated numbers.
  EXPECT_TRUE(std::regex_match(version.value(), std::regex(R"(\d+\.\d+\.\d+)"))) << version.value();

  std::promise<bool> ran_on_main;
  harness().app->spawn_task([&] { ran_on_main.set_value(main_thread::is_current()); });
  auto result = ran_on_main.get_future();
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  // The task reports whether it ran on the main thread. The expected false shows that spawn_task
  // runs it on another thread.
  EXPECT_FALSE(result.get());
}

}  // namespace
}  // namespace nibblet::framework::testing
