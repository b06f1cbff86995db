// Pages and the program talking through hostBridge: commands, events and their failures.
#include <gtest/gtest.h>

#include "framework/bridge_script.h"
#include "webview_harness.h"

namespace nibblet::framework::testing {
namespace {

// EXPECT rather than ASSERT because GoogleTest's ASSERT needs a void function. A missing window is
// recorded as a failure and null is still returned.
WindowPtr main_window() {
  auto window = harness().app->get_window("main");
  EXPECT_NE(window, nullptr);
  return window;
}

// Both flags are written by the setup hook given to AppBuilder in webview_main.cpp, and 42 is the
// int handed to manage there. So setup ran exactly once, after the main window was made.
TEST(Bridge, SetupHookRanOnceAfterThePetWindowExisted) {
  EXPECT_EQ(harness().setup_calls.load(), 1);
  EXPECT_TRUE(harness().main_existed_at_setup.load());
  EXPECT_EQ(harness().app->state<int>(), 42);
}

// The reply is the value of the page's async body, so run_in_page wraps it as ok true plus value.
// The null inside the args comes back as JSON null.
TEST(Bridge, PageInvokesACommandAndGetsItsReply) {
  const Json outcome = run_in_page(
      *main_window(), "echo", "return hostBridge.invoke('echo', {list: [1, 'two'], n: null});");
  ASSERT_FALSE(outcome.is_null());
  EXPECT_EQ(outcome, (Json{{"ok", true}, {"value", {{"list", {1, "two"}}, {"n", nullptr}}}}));
}

TEST(Bridge, CommandRepliesAndRejections) {
  struct Case {
    const char* name;
    const char* body;
    Json expected;
  };
  // The program side produces each reply. fail rejects, throws raises a C++ exception, later
  // answers from a spawned task after 20 ms, forgotten drops its responder unanswered, and twice
  // resolves then rejects, where only the first answer counts.
  const Case cases[] = {
      {"no args", "return hostBridge.invoke('echo');", {{"ok", true}, {"value", Json::object()}}},
      {"rejected",
       "return hostBridge.invoke('fail', {});",
       {{"ok", false}, {"error", "it failed on purpose"}}},
      {"unknown",
       "return hostBridge.invoke('no_such_command', {});",
       {{"ok", false}, {"error", "command `no_such_command` not found"}}},
      {"case matters",
       "return hostBridge.invoke('Echo', {});",
       {{"ok", false}, {"error", "command `Echo` not found"}}},
      {"number args",
       "return hostBridge.invoke('echo', 5);",
       {{"ok", false},
        {"error", "invalid args for command `echo`: expected an object, got number"}}},
      {"text args",
       "return hostBridge.invoke('echo', 'x');",
       {{"ok", false},
        {"error", "invalid args for command `echo`: expected an object, got string"}}},
      {"list args",
       "return hostBridge.invoke('echo', [1]);",
       {{"ok", false},
        {"error", "invalid args for command `echo`: expected an object, got array"}}},
      {"name not text",
       "return hostBridge.invoke(42, {});",
       {{"ok", false}, {"error", "call refused: the command name must be a text"}}},
      {"throws",
       "return hostBridge.invoke('throws', {});",
       {{"ok", false}, {"error", "command `throws` failed: thrown by the command"}}},
      {"async task",
       "return hostBridge.invoke('later', {});",
       {{"ok", true}, {"value", "done later"}}},
      {"never answered",
       "return hostBridge.invoke('forgotten', {});",
       {{"ok", false}, {"error", "the command ended without a reply"}}},
      {"first answer wins",
       "return hostBridge.invoke('twice', {});",
       {{"ok", true}, {"value", "first"}}},
      {"bad utf-8 replaced",
       "return hostBridge.invoke('bad_text', {});",
       {{"ok", true}, {"value", "ok\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"raw keeps member order",
       "const v = await hostBridge.invoke('echo_raw', {text: '{\"z\":1,\"a\":2}'}); return "
       "Object.keys(v);",
       {{"ok", true}, {"value", {"z", "a"}}}},
      {"raw must be json",
       "return hostBridge.invoke('echo_raw', {text: '{oops'});",
       {{"ok", false}, {"error", "the command's reply is not valid JSON"}}},
      {"cyclic args",
       "const a = {}; a.self = a; return hostBridge.invoke('echo', a);",
       {{"ok", false}}},
  };
  // All cases run one after another in the same main window, each under its own report key. A case
  // that left the bridge broken would also fail every case after it.
  auto window = main_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json outcome = run_in_page(*window, c.name, c.body);
    ASSERT_FALSE(outcome.is_null());
    // A one-member expected value checks only ok. For cyclic args, {ok: false} has size 1, so the
    // outcome's error member is erased and its wording is not compared.
    if (c.expected.size() == 1) outcome.erase(outcome.contains("error") ? "error" : "value");
    EXPECT_EQ(outcome, c.expected);
  }
}

// A 10 MiB string and a 5000-deep array are each refused with an error. The third call shows later
// calls still succeed. The huge call gets a 15 s timeout instead of the default 5 s.
TEST(Bridge, OversizedAndDeeplyNestedArgumentsAreRefusedAndThePageKeepsWorking) {
  auto window = main_window();
  const Json huge = run_in_page(
      *window, "huge", "return hostBridge.invoke('echo', {s: 'x'.repeat(10 * 1024 * 1024)});", 15s);
  ASSERT_FALSE(huge.is_null());
  EXPECT_EQ(huge["ok"], false);
  // Only the words too large are looked for, so the rest of the message may change without failing
  // this test.
  EXPECT_NE(huge["error"].get<std::string>().find("too large"), std::string::npos) << huge;

  const Json deep = run_in_page(*window, "deep",
                                "let v = 0; for (let i = 0; i < 5000; i++) v = [v];"
                                "return hostBridge.invoke('echo', {v});");
  ASSERT_FALSE(deep.is_null());
  EXPECT_EQ(deep,
            (Json{{"ok", false}, {"error", "call refused: the arguments are nested too deeply"}}));

  const Json after =
      run_in_page(*window, "after", "return hostBridge.invoke('echo', {still: 'alive'});");
  EXPECT_EQ(after, (Json{{"ok", true}, {"value", {{"still", "alive"}}}}));
}

// window.record subscribes from the page and reports under event:<name>. The checks below read
// text as the delivered payload serialized and all as every event name received so far, in order.
TEST(Bridge, ListeningPageReceivesEventsWithSortedKeysAndMissesEarlierOnes) {
  auto window = main_window();
  auto& reports = harness().reports;
  // Sent before anyone listens: dropped, not kept for later.
  ASSERT_TRUE(harness().app->emit_to("main", "test://early", Json{{"n", 1}}));
  ASSERT_TRUE(harness().app->emit_to("main", "test://late", Json{{"n", 0}}));
  const Json listening = run_in_page(*window, "listen",
                                     "await window.record('test://early');"
                                     "await window.record('test://late'); return true;");
  ASSERT_EQ(listening["ok"], true) << listening;

  Json payload;
  payload["zeta"] = 1;
  payload["alpha"] = Json{{"y", true}, {"b", "text"}};
  ASSERT_TRUE(harness().app->emit_to("main", "test://late", payload));
  const auto got = reports.wait("event:test://late");
  ASSERT_TRUE(got);
  // Keys come out sorted, alpha before zeta and b before y, whatever order they were assigned in.
  EXPECT_EQ((*got)["text"], R"({"alpha":{"b":"text","y":true},"zeta":1})");
  EXPECT_EQ((*got)["all"], Json({"test://late"}));  // nothing of the early sends arrived

  // Later events to a listened name arrive in order.
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(harness().app->emit_to("main", "test://early", Json{{"i", i}}));
  // One wait only proves that some early event arrived. Reports keeps just the latest value per
  // key, so eventually polls until the last one is i 3 and the full ordered list is seen.
  const auto third = reports.wait("event:test://early");
  ASSERT_TRUE(third);
  EXPECT_TRUE(eventually([&] {
    auto last = reports.wait("event:test://early", 100ms);
    return last && (*last)["text"] == R"({"i":3})" &&
           (*last)["all"] == Json({"test://late", "test://early", "test://early", "test://early"});
  }));
}

// What the listen hook sends to a new listener reaches it, in order, without any other send;
// what was sent to that event before the subscription does not.
TEST(Bridge, WhatTheListenHookSendsReachesTheNewListenerInOrder) {
  // This n 0 is sent before the page subscribes. The two payloads expected are the ones the
  // on_listen hook in webview_main.cpp emits, n 1 and n 2 labelled main.
  ASSERT_TRUE(harness().app->emit_to("main", "test://greeted", Json{{"n", 0}}));
  // The page waits at most 300 rounds of 10 ms, about 3 s, for two payloads. A missing greeting
  // shows up as a short list rather than a timeout.
  const Json outcome = run_in_page(*main_window(), "greeted",
                                   "const got = [];"
                                   "await hostBridge.listen('test://greeted', (e) => "
                                   "got.push(e.payload));"
                                   "for (let i = 0; i < 300 && got.length < 2; i++)"
                                   "  await new Promise((r) => setTimeout(r, 10));"
                                   "return got;");
  EXPECT_EQ(outcome,
            (Json{{"ok", true},
                  {"value", {{{"label", "main"}, {"n", 1}}, {{"label", "main"}, {"n", 2}}}}}));
}

// An event for a listener whose subscription is still being answered is kept until the listener
// is in place (the page cannot know the id yet: it is delivered to every id it might get).
TEST(Bridge, AnEventBeforeTheListenAnswerIsKeptForItsListener) {
  // deliver is the page-side entry that hands an event to listener ids. Calling it directly,
  // before listen resolves, imitates an event racing the subscription's answer.
  const std::string deliver = std::string("window.") + kBridgeDeliverObject + ".deliver";
  // Both events go to ids 1 through 5000, covering whatever id the pending listen receives. Each
  // must reach the callback once, in order, by the time listening resolves.
  const Json outcome = run_in_page(
      *main_window(), "early",
      "const got = [];"
      "const listening = hostBridge.listen('test://early-kept', (e) => got.push(e.payload));"
      "const ids = Array.from({length: 5000}, (_, i) => i + 1);"
      "for (const n of [1, 2]) " +
          deliver +
          "('test://early-kept', {n}, ids);"
          "await listening;"
          "return got;");
  EXPECT_EQ(outcome, (Json{{"ok", true}, {"value", {{{"n", 1}}, {{"n", 2}}}}}));
}

// Sending to a window that does not exist still counts as success; the event simply goes nowhere.
// An empty name, a name with a space, or one with quotes and script text is refused.
TEST(Bridge, EventsToNobodyAreDroppedAndBadNamesRefused) {
  EXPECT_TRUE(harness().app->emit_to("no-such-window", "test://x", Json::object()));
  EXPECT_FALSE(harness().app->emit_to("main", "", Json::object()));
  EXPECT_FALSE(harness().app->emit_to("main", "bad name", Json::object()));
  EXPECT_FALSE(harness().app->emit_to("main", "quote\"); alert(1); (\"", Json::object()));
}

TEST(Bridge, CallsWithoutTheBridgeSecretAreRefused) {
  // What a frame that did not get the bridge can do: post to the message channel directly.
  const Json forged = run_in_page(*main_window(), "forged",
                                  "const channel = window.webkit.messageHandlers.nibbletBridge;"
                                  "const reply = await channel.postMessage(JSON.stringify("
                                  "{token: 'guess', kind: 'invoke', name: 'echo', args: {}}));"
                                  "return JSON.parse(reply);");
  // The outer ok true only means the page's own script finished. The inner object is the program's
  // refusal of the call posted straight to the message handler with a guessed token.
  EXPECT_EQ(forged,
            (Json{{"ok", true},
                  {"value",
                   {{"ok", false},
                    {"error", "call refused: the page was not served by this application"}}}}));
  const Json not_text =
      run_in_page(*main_window(), "not text",
                  "const channel = window.webkit.messageHandlers.nibbletBridge;"
                  "return JSON.parse(await channel.postMessage({name: 'echo'}));");
  // A message that is not a JSON string is answered with a malformed-call refusal.
  EXPECT_EQ(not_text["value"], (Json{{"ok", false}, {"error", "call refused: malformed call"}}));
}

TEST(Bridge, NavigationAwayFromTheProgramsPagesIsRefused) {
  auto window = main_window();
  auto& reports = harness().reports;
  // ready:main is cleared first. If any navigation replaced the page, the new page's ready report
  // would then show up at the final check.
  reports.forget("ready:main");
  for (const char* target :
       {"data:text/html,<p>elsewhere</p>", "http://127.0.0.1:9/", "about:blank"}) {
    SCOPED_TRACE(target);
    // Json(target).dump() quotes each address as a JavaScript string literal. eval succeeding only
    // means the script ran, not that the navigation happened.
    ASSERT_TRUE(window->eval(std::string("window.location.href = ") + Json(target).dump() + ";"));
  }
  // If its script ran, the data: frame would post a message to its parent, and window.open returns
  // null when refused. The 400 ms wait gives both time to happen.
  const Json iframe =
      run_in_page(*window, "iframe",
                  "let ran = false;"
                  "window.addEventListener('message', () => { ran = true; });"
                  "const f = document.createElement('iframe');"
                  "f.src = 'data:text/html,<script>parent.postMessage(1, \"*\")</script>';"
                  "document.body.appendChild(f);"
                  "const w = window.open('http://127.0.0.1:9/');"
                  "await new Promise((r) => setTimeout(r, 400));"
                  "return {ran, opened: w !== null, href: location.href,"
                  " bridge: typeof hostBridge};");
  // href still on the program's index page and hostBridge still defined show that the original
  // page survived all three navigations.
  EXPECT_EQ(iframe, (Json{{"ok", true},
                          {"value",
                           {{"ran", false},
                            {"opened", false},
                            {"href", "nibblet://app/index.html"},
                            {"bridge", "object"}}}}));
  EXPECT_FALSE(reports.has("ready:main"));  // the page was never replaced
}

TEST(Bridge, TheGrantDecidesWhichWindowsMayListen) {
  auto& reports = harness().reports;
  WindowConfig config;
  config.label = "other";
  config.url = "index.html?w=other";
  config.inner_size = {200, 120};
  auto other = harness().app->create_window(config);
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE(reports.wait("ready:other"));
  const Json outcome =
      run_in_page(*other.value(), "other window",
                  "const echoed = await hostBridge.invoke('echo', {a: 1});"
                  "try { await hostBridge.listen('test://x', () => {}); return 'listened'; }"
                  "catch (e) { return {echoed, refused: e}; }");
  // The other window's grant allows invoke but not event:listen. In the same page the echo
  // succeeds and listen rejects with this message.
  EXPECT_EQ(outcome,
            (Json{{"ok", true},
                  {"value",
                   {{"echoed", {{"a", 1}}},
                    {"refused", "operation `event:listen` is not allowed for window `other`"}}}}));
  ASSERT_TRUE(other.value()->destroy());
  // The label leaves the app's list only once the destroy has been carried out, so the check
  // polls.
  EXPECT_TRUE(eventually([] { return harness().app->get_window("other") == nullptr; }));
}

}  // namespace
}  // namespace nibblet::framework::testing
