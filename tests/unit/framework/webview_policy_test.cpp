// What the pages may do from their own origin: they are a secure context with the asynchronous
// clipboard; scripts run only from the program's own scheme (and the inline scripts the page
// ships), connections go nowhere outside; a page's window.close() closes its window.
#include <gtest/gtest.h>

#include "webview_harness.h"

namespace nibblet::framework::testing {
namespace {

TEST(PagePolicy, SecureContextWithTheAsynchronousClipboard) {
  auto window = harness().app->get_window("main");
  ASSERT_NE(window, nullptr);
  // Reports what the page itself sees: its origin on the program's scheme, whether it is a secure
  // context, and whether the asynchronous clipboard is there.
  const Json outcome =
      run_in_page(*window, "secure",
                  "return {secure: window.isSecureContext, origin: location.origin,"
                  " clipboard: typeof navigator.clipboard?.writeText};");
  EXPECT_EQ(outcome,
            (Json{{"ok", true},
                  {"value",
                   {{"secure", true}, {"origin", "nibblet://app"}, {"clipboard", "function"}}}}));
}

TEST(PagePolicy, ScriptsAndConnectionsElsewhereAreRefused) {
  auto window = harness().app->get_window("main");
  ASSERT_NE(window, nullptr);
  // Each content security policy violation is collected as directive plus blocked address. The 200
  // ms wait lets the violation events arrive before the list is sorted and returned.
  const Json outcome = run_in_page(
      *window, "policy",
      "const refused = [];"
      "document.addEventListener('securitypolicyviolation',"
      " (e) => refused.push(e.effectiveDirective + ' ' + e.blockedURI));"
      "const fetched = await fetch('http://127.0.0.1:9/x.json').then(() => 'loaded', () => "
      "'failed');"
      "const outside = await new Promise((resolve) => { const s = document.createElement('script');"
      " s.src = 'http://127.0.0.1:9/x.js'; s.onload = () => resolve('ran');"
      " s.onerror = () => resolve('failed'); document.head.append(s); });"
      "window.injected = false; const inline = document.createElement('script');"
      "inline.textContent = 'window.injected = true'; document.head.append(inline);"
      "const own = await fetch('util.js').then((r) => r.status, () => 'failed');"
      "await new Promise((resolve) => setTimeout(resolve, 200));"
      "return {fetched, outside, own, injected: window.injected, shipped: window.shippedInline,"
      " refused: refused.sort()};");
  // The script inserted by the test is blocked, so injected stays false and it is reported as
  // inline. The page's own shipped inline script ran, and util.js from the program's scheme still
  // returns 200.
  EXPECT_EQ(outcome,
            (Json{{"ok", true},
                  {"value",
                   {{"fetched", "failed"},
                    {"outside", "failed"},
                    {"own", 200},
                    {"injected", false},
                    {"shipped", true},
                    {"refused",
                     {"connect-src http://127.0.0.1:9/x.json",
                      "script-src-elem http://127.0.0.1:9/x.js", "script-src-elem inline"}}}}}));
}

TEST(PagePolicy, WindowCloseFromThePageClosesItsWindow) {
  WindowConfig config;
  config.label = "closing";
  config.url = "index.html?w=closing";
  config.inner_size = {200, 150};
  auto created = harness().app->create_window(config);
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(harness().reports.wait("ready:closing"));
  // window.close() is run by the page itself. The window then leaves the app's list while main
  // stays.
  ASSERT_TRUE(created.value()->eval("window.close()"));
  EXPECT_TRUE(eventually([] { return harness().app->get_window("closing") == nullptr; }));
  EXPECT_NE(harness().app->get_window("main"), nullptr);

  // The next window of that label loads its page afresh.
  harness().reports.forget("ready:closing");
  // Creating the same label again succeeds once the first window is gone. A fresh ready report
  // shows a new page load.
  auto again = harness().app->create_window(config);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(harness().reports.wait("ready:closing"));
  ASSERT_TRUE(again.value()->destroy());
}

}  // namespace
}  // namespace nibblet::framework::testing
