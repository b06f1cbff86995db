// What the native side accepts from a page's bridge before any command runs.
#include <gtest/gtest.h>

#include "framework/bridge_message.h"
#include "framework/bridge_script.h"
#include "framework/runtime.h"

namespace nibblet::framework {
namespace {

// The secret that a message's token field must equal; the same value is passed as
// parse_bridge_message's second argument.
constexpr const char* kToken = "0123456789abcdef";

// Cases are built as Json and sent as serialized text, the way a page sends them.
std::string message(const Json& fields) {
  return fields.dump();
}

TEST(BridgeMessage, AcceptsCommandsAndOperations) {
  auto call = parse_bridge_message(message({{"token", kToken},
                                            {"kind", "invoke"},
                                            {"name", "set_config"},
                                            {"args", {{"patch", nullptr}}}}),
                                   kToken);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call.value().kind, BridgeCall::Kind::kCommand);
  EXPECT_EQ(call.value().name, "set_config");
  // args come through unchanged, including a member whose value is null.
  EXPECT_EQ(call.value().args, (Json{{"patch", nullptr}}));

  call = parse_bridge_message(
      message({{"token", kToken}, {"kind", "op"}, {"name", "event:listen"}}), kToken);
  ASSERT_TRUE(call);
  EXPECT_EQ(call.value().kind, BridgeCall::Kind::kOperation);
  EXPECT_EQ(call.value().args, Json::object());  // missing args: an empty object

  // args given explicitly as null also read as an empty object.
  call = parse_bridge_message(
      message({{"token", kToken}, {"kind", "invoke"}, {"name", "get_config"}, {"args", nullptr}}),
      kToken);
  ASSERT_TRUE(call);
  EXPECT_EQ(call.value().args, Json::object());
}

TEST(BridgeMessage, RefusesWhatAPageMustNotSend) {
  const std::string refused = "call refused: the page was not served by this application";
  struct Case {
    std::string text;
    std::string error;
  };
  // A missing, wrong or non-text token gets one shared refusal; unparseable text, a non-object and
  // a kind other than invoke or op are malformed; a bad name is checked for type and for a length
  // of 1 to 256; bad args name the command and the JSON type found.
  const Case cases[] = {
      {message({{"kind", "invoke"}, {"name", "echo"}}), refused},
      {message({{"token", "wrong"}, {"kind", "invoke"}, {"name", "echo"}}), refused},
      {message({{"token", 7}, {"kind", "invoke"}, {"name", "echo"}}), refused},
      {"not json", "call refused: malformed call"},
      {"[1,2]", "call refused: malformed call"},
      {message({{"token", kToken}, {"kind", "eval"}, {"name", "echo"}}),
       "call refused: malformed call"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", 3}}),
       "call refused: the command name must be a text"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", ""}}),
       "call refused: the command name must be 1 to 256 bytes long"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", std::string(257, 'a')}}),
       "call refused: the command name must be 1 to 256 bytes long"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", "echo"}, {"args", 5}}),
       "invalid args for command `echo`: expected an object, got number"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", "echo"}, {"args", {1, 2}}}),
       "invalid args for command `echo`: expected an object, got array"},
      {message({{"token", kToken}, {"kind", "invoke"}, {"name", "echo"}, {"args", "x"}}),
       "invalid args for command `echo`: expected an object, got string"},
      {R"({"token":"0123456789abcdef","kind":"invoke","name":"e","args":{"s":"\ud800"}})",
       "call refused: malformed call"},
  };
  for (const Case& c : cases) {
    auto call = parse_bridge_message(c.text, kToken);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.error(), c.error) << c.text;
  }
  // An empty secret never matches, whatever the page sends.
  EXPECT_FALSE(
      parse_bridge_message(message({{"token", ""}, {"kind", "invoke"}, {"name", "e"}}), ""));
}

TEST(BridgeMessage, SizeAndNestingLimits) {
  const std::string prefix =
      std::string(R"({"token":")") + kToken + R"(","kind":"invoke","name":"e","args":{"s":")";
  const std::string suffix = "\"}}";
  // The string value is padded so the whole message is exactly kMaxBridgeMessageBytes; one more
  // padding byte goes over the limit, and that error mentions "too large".
  std::string at_limit =
      prefix + std::string(kMaxBridgeMessageBytes - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(at_limit.size(), kMaxBridgeMessageBytes);
  EXPECT_TRUE(parse_bridge_message(at_limit, kToken));
  std::string over = prefix +
                     std::string(kMaxBridgeMessageBytes - prefix.size() - suffix.size() + 1, 'x') +
                     suffix;
  auto refused = parse_bridge_message(over, kToken);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("too large"), std::string::npos);

  auto nested = [&](int depth) {
    std::string value = std::string(depth, '[') + std::string(depth, ']');
    return std::string(R"({"token":")") + kToken + R"(","kind":"invoke","name":"e","args":{"v":)" +
           value + "}}";
  };
  // The outer object and args add two levels, so kMaxBridgeNesting - 2 arrays are accepted while
  // kMaxBridgeNesting arrays, or a million, are refused.
  EXPECT_TRUE(parse_bridge_message(nested(kMaxBridgeNesting - 2), kToken));
  EXPECT_FALSE(parse_bridge_message(nested(kMaxBridgeNesting), kToken));
  EXPECT_FALSE(parse_bridge_message(nested(1000000), kToken));
  // Brackets inside texts are not nesting.
  const std::string brackets = std::string(R"({"token":")") + kToken +
                               R"(","kind":"invoke","name":"e","args":{"s":"[[[[\"[[[[)" +
                               std::string(500, '[') + R"("}})";
  // The escaped quote inside the text must not end it, or the 500 brackets after it would be
  // counted as nesting.
  EXPECT_TRUE(parse_bridge_message(brackets, kToken));
}

TEST(BridgeMessage, RepliesAreJsonEnvelopes) {
  // Compared after parsing, so the order of keys in bridge_reply_value's output is not pinned.
  EXPECT_EQ(Json::parse(bridge_reply_value(Json{{"b", 1}, {"a", 2}})),
            (Json{{"ok", true}, {"value", {{"a", 2}, {"b", 1}}}}));
  // bridge_reply_raw keeps the command's text as given, z before a, and is compared byte for byte.
  EXPECT_EQ(bridge_reply_raw(R"({"z":1,"a":2})"), R"({"ok":true,"value":{"z":1,"a":2}})");
  EXPECT_EQ(Json::parse(bridge_reply_raw("{nope")),
            (Json{{"ok", false}, {"error", "the command's reply is not valid JSON"}}));
  EXPECT_EQ(Json::parse(bridge_reply_error("打开设置面板失败: \"x\"")),
            (Json{{"ok", false}, {"error", "打开设置面板失败: \"x\""}}));
  // The invalid byte 0xFF comes out as the three-byte UTF-8 encoding of U+FFFD.
  EXPECT_EQ(to_json_text(Json("a\xffz")), "\"a\xEF\xBF\xBDz\"");
}

TEST(BridgeMessage, EventNames) {
  for (const char* good : {"pet://state", "pet://listener-error", "a", "x_y:z/1"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  // Empty, whitespace, quote, semicolon, newline and non-ASCII names are refused; accepted names
  // are 1 to 256 bytes long.
  for (const char* bad : {"", "with space", "quote\"", "semi;colon", "new\nline", "π"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
  EXPECT_TRUE(is_valid_event_name(std::string(256, 'e')));
  EXPECT_FALSE(is_valid_event_name(std::string(257, 'e')));
}

TEST(BridgeMessage, TokensAreFreshAndTheScriptCarriesIt) {
  const std::string a = make_bridge_token();
  const std::string b = make_bridge_token();
  // 64 characters each, and two calls never give the same token in this run.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  const std::string script = bridge_script(a);
  // The token appears single-quoted in the script, and no template placeholder is left unreplaced.
  EXPECT_NE(script.find("'" + a + "'"), std::string::npos);
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_EQ(script.find("@HANDLER@"), std::string::npos);
}

TEST(PageAddress, OnlyTheProgramsOwnPages) {
  struct Case {
    const char* url;
    const char* address;  // null: refused
  };
  const Case cases[] = {
      {"settings.html", "nibblet://app/settings.html"},
      {"/index.html", "nibblet://app/index.html"},
      {"sub/page.html?x=1", "nibblet://app/sub/page.html?x=1"},
      {"nibblet://app/index.html", "nibblet://app/index.html"},
      {"http://127.0.0.1/", nullptr},
      {"https://example.invalid/", nullptr},
      {"data:text/html,x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"nibblet://evil/index.html", nullptr},
      {"", nullptr},
      {"/", nullptr},
  };
  for (const Case& c : cases) {
    auto address = page_address(c.url);
    if (c.address) {
      ASSERT_TRUE(address) << c.url;
      EXPECT_EQ(address.value(), c.address);
    } else {
      EXPECT_FALSE(address) << c.url;
    }
  }
  EXPECT_TRUE(is_program_address("nibblet://app/index.html"));
  // The host must be exactly app: a longer host that starts with app does not count.
  EXPECT_FALSE(is_program_address("nibblet://app.evil/index.html"));
  EXPECT_FALSE(is_program_address("nibblet://appx/"));
  EXPECT_FALSE(is_program_address("http://app/"));
}

}  // namespace
}  // namespace nibblet::framework
