/*
 * Table-driven tests of deserialize_app_config, the reader that turns JSON text into an AppConfig.
 * Accepted texts are compared with the defaults after a per-case change is applied. Rejected texts
 * must fail as a whole with a non-empty error, never with a partial record. The cases fix the
 * reader's rules: which top-level shapes it accepts, how strict it is with numbers and types, how
 * it treats duplicate and unknown keys, and how it handles UTF-8, NUL bytes and nesting depth.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/app_config.h"

namespace nibblet {
namespace {

// One accepted input, with a name that gtest shows as the case's name.
struct AcceptedCase {
  const char* name;
  std::string text;
  std::function<void(AppConfig&)> expected_change;  // applied to the defaults
};

class AcceptedTexts : public ::testing::TestWithParam<AcceptedCase> {};

// Fields absent from the text keep their defaults, so the expected record starts from the
// defaults.
TEST_P(AcceptedTexts, ReadAsExpected) {
  const AcceptedCase& c = GetParam();
  Result<AppConfig> read = deserialize_app_config(c.text);
  ASSERT_TRUE(read.ok()) << read.error();
  AppConfig expected = default_app_config();
  if (c.expected_change) c.expected_change(expected);
  EXPECT_EQ(read.value(), expected);
}

// Wraps inner in depth levels of arrays; nested(2) gives [[0]].
std::string nested(int depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Both an empty object and an empty array give the defaults. Float fields accept integers and
// exponents, and no range is checked on reading. Unknown members are skipped whatever they hold
// and may repeat, while keys are compared after unescaping. One object plus 127 arrays is 128
// levels, the deepest accepted.
INSTANTIATE_TEST_SUITE_P(
    Reader, AcceptedTexts,
    ::testing::Values(
        AcceptedCase{"EmptyObject", "{}", nullptr}, AcceptedCase{"EmptyArray", "[]", nullptr},
        AcceptedCase{"WhitespaceAround", " \t\r\n{ }\r\n ", nullptr},
        AcceptedCase{"IntegerScale", R"({"scale": 1})", [](AppConfig& c) { c.scale = 1.0; }},
        AcceptedCase{"NegativeIntegerOpacity", R"({"opacity": -2})",
                     [](AppConfig& c) { c.opacity = -2.0; }},
        AcceptedCase{"FloatWithExponent", R"({"scale": 2.5E-1})",
                     [](AppConfig& c) { c.scale = 0.25; }},
        AcceptedCase{"NoRangeTestOnReading", R"({"model_id": "", "scale": 100})",
                     [](AppConfig& c) {
                       c.model_id = "";
                       c.scale = 100.0;
                     }},
        AcceptedCase{"IntegerLimits",
                     R"({"idle_timeout_secs": 4294967295, "usage_count": 18446744073709551615,)"
                     R"( "rest_interval": 0, "pos_x": -2147483648, "pos_y": 2147483647})",
                     [](AppConfig& c) {
                       // Each integer field accepts the full range of its type, unsigned or
                       // signed.
                       c.idle_timeout_secs = 4294967295u;
                       c.usage_count = 18446744073709551615ull;
                       c.rest_interval = 0;
                       c.pos_x = -2147483648;
                       c.pos_y = 2147483647;
                     }},
        AcceptedCase{"MembersInAnyOrder",
                     R"({"debug_dump": true, "idle_timeout_secs": 8, "click_through": true})",
                     [](AppConfig& c) {
                       // Members may come in any order.
                       c.debug_dump = true;
                       c.idle_timeout_secs = 8;
                       c.click_through = true;
                     }},
        AcceptedCase{"UnknownMembersAreSkippedWhateverTheyHold",
                     R"({"extra": {"a": [1, {"b": null}], "c": "d"}, "anim_speed": "fast",)"
                     R"( "more": null, "y": -5.5e300})",
                     [](AppConfig& c) { c.anim_speed = "fast"; }},
        AcceptedCase{"RepeatedUnknownKeys", R"({"zz": 1, "zz": 2, "pos_x": 5})",
                     [](AppConfig& c) { c.pos_x = 5; }},
        AcceptedCase{"KeysCompareByteForByte", R"({"Scale": "x", "scale ": [], "scale": 2.0})",
                     [](AppConfig& c) { c.scale = 2.0; }},
        AcceptedCase{"EscapedKeyNamesAField", R"({"sc\u0061le": 3.0})",
                     [](AppConfig& c) { c.scale = 3.0; }},
        AcceptedCase{"UnicodeTextsAndEscapes", R"({"model_id": "\u732b\ud83d\ude00 \"q\""})",
                     [](AppConfig& c) { c.model_id = "\xE7\x8C\xAB\xF0\x9F\x98\x80 \"q\""; }},
        AcceptedCase{"ShortArraySetsLeadingFields", R"([3, "slow", 0.8])",
                     [](AppConfig& c) {
                       // An array assigns its elements to fields in declaration order, and any
                       // fields after the last element keep their defaults.
                       c.idle_timeout_secs = 3;
                       c.anim_speed = "slow";
                       c.scale = 0.8;
                     }},
        AcceptedCase{
            "FullArray", R"([5, "fast", 1, 0.5, true, false, "cat", 7, false, 20, 10, 20, true])",
            [](AppConfig& c) {
              // The aggregate initializer lists the fields in that same declaration order.
              c = AppConfig{5, "fast", 1.0, 0.5, true, false, "cat", 7, false, 20, 10, 20, true};
            }},
        AcceptedCase{"DepthOf128InsideAnIgnoredValue", R"({"deep": )" + nested(127) + "}",
                     nullptr}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// Input that must fail, named for gtest.
struct RejectedCase {
  const char* name;
  std::string text;
};

class RejectedTexts : public ::testing::TestWithParam<RejectedCase> {};

// The guard keeps error() from being read when the reader wrongly succeeds.
TEST_P(RejectedTexts, FailAsAWhole) {
  Result<AppConfig> read = deserialize_app_config(GetParam().text);
  EXPECT_FALSE(read.ok());
  if (!read.ok()) {
    EXPECT_FALSE(read.error().empty());
  }
}

// The top level must be an object or an array, alone, with no byte order mark, comments or
// trailing bytes. Integer fields refuse fractions, exponents, minus zero, strings and values
// beyond their type's range. Boolean and text fields refuse other types. A known key may not
// repeat, not even through an escape. Arrays may hold at most thirteen elements, and invalid UTF-8
// is refused even in a skipped key. Depth 129 fails, closed or not.
INSTANTIATE_TEST_SUITE_P(
    Reader, RejectedTexts,
    ::testing::Values(
        RejectedCase{"Empty", ""}, RejectedCase{"OnlyWhitespace", " \n\t\r "},
        RejectedCase{"TopLevelString", R"("x")"}, RejectedCase{"TopLevelNumber", "4"},
        RejectedCase{"TopLevelTrue", "true"}, RejectedCase{"TopLevelNull", "null"},
        RejectedCase{"NotJson", "idle=4"}, RejectedCase{"ByteOrderMark", "\xEF\xBB\xBF{}"},
        RejectedCase{"TrailingText", "{} x"}, RejectedCase{"SecondValue", "{}{}"},
        RejectedCase{"TrailingComma", R"({"scale": 1.0,})"},
        RejectedCase{"Truncated", R"({"scale": 1.0, "pos_x")"},
        RejectedCase{"UnterminatedString", R"({"model_id": "cow)"},
        RejectedCase{"SingleQuotes", "{'scale': 1}"}, RejectedCase{"Comment", "{} // done"},
        RejectedCase{"IdleAsFloat", R"({"idle_timeout_secs": 4.0})"},
        RejectedCase{"IdleWithExponent", R"({"idle_timeout_secs": 1e3})"},
        RejectedCase{"IdleNegative", R"({"idle_timeout_secs": -1})"},
        RejectedCase{"IdleNegativeZero", R"({"idle_timeout_secs": -0})"},
        RejectedCase{"IdleBeyond32Bits", R"({"idle_timeout_secs": 4294967296})"},
        RejectedCase{"IdleAsString", R"({"idle_timeout_secs": "4"})"},
        RejectedCase{"UsageNegative", R"({"usage_count": -1})"},
        RejectedCase{"UsageBeyond64Bits", R"({"usage_count": 18446744073709551616})"},
        RejectedCase{"IntervalAsFloat", R"({"rest_interval": 1000.5})"},
        RejectedCase{"PosXBeyond32Bits", R"({"pos_x": 2147483648})"},
        RejectedCase{"PosYBelow32Bits", R"({"pos_y": -2147483649})"},
        RejectedCase{"PosXAsFloat", R"({"pos_x": 1.0})"},
        RejectedCase{"ScaleAsString", R"({"scale": "0.65"})"},
        RejectedCase{"ScaleOverflowsToInfinity", R"({"scale": 1e400})"},
        RejectedCase{"OpacityAsBool", R"({"opacity": true})"},
        RejectedCase{"SoundNull", R"({"sound_enabled": null})"},
        RejectedCase{"SoundAsNumber", R"({"sound_enabled": 1})"},
        RejectedCase{"ModelAsNumber", R"({"model_id": 3})"},
        RejectedCase{"SpeedAsObject", R"({"anim_speed": {}})"},
        RejectedCase{"ClickThroughAsArray", R"({"click_through": [true]})"},
        RejectedCase{"DuplicateField", R"({"scale": 1.0, "scale": 1.0})"},
        RejectedCase{"DuplicateFieldThroughEscape", R"({"scale": 1.0, "sc\u0061le": 1.0})"},
        RejectedCase{"ArrayOf14",
                     "[4, \"normal\", 0.65, 1.0, false, true, \"classic\", 0, true, "
                     "1000, -1, -1, false, 0]"},
        RejectedCase{"ArrayElementOfWrongType", R"([4, 5])"},
        RejectedCase{"ArrayElementNull", R"([null])"},
        RejectedCase{"NotUtf8InAString", "{\"model_id\": \"\xC3\x28\"}"},
        RejectedCase{"NotUtf8InAnIgnoredKey", "{\"\xFF\": 1}"},
        RejectedCase{"LoneSurrogateEscape", R"({"model_id": "\ud800"})"},
        RejectedCase{"RawControlCharacterInString", "{\"model_id\": \"a\x01\"}"},
        RejectedCase{"LeadingZero", R"({"pos_x": 01})"},
        RejectedCase{"NulByteAfterTheValue", std::string("{}\0", 3)},
        RejectedCase{"NulByteInAString", std::string("{\"model_id\": \"a\0\"}", 18)},
        // The JSON reader refuses numbers beyond the 64-bit float range wherever they stand.
        RejectedCase{"FloatOverflowInAnIgnoredMember", R"({"x": 1e999999})"},
        RejectedCase{"DepthOf129InsideAnIgnoredValue", R"({"deep": )" + nested(128) + "}"},
        RejectedCase{"TenThousandDeep", R"({"deep": )" + nested(10000) + "}"},
        RejectedCase{"TenThousandDeepObjects", "{\"deep\": " +
                                                   [] {
                                                     // Builds ten thousand nested one-member objects
                                                     // around a zero, then closes them all.
                                                     std::string s;
                                                     for (int i = 0; i < 10000; ++i) s += "{\"a\":";
                                                     return s + "0" + std::string(10000, '}');
                                                   }() +
                                                   "}"},
        RejectedCase{"TenThousandDeepUnclosed", "[" + std::string(10000, '[')}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// Errors name the repeated key in backticks and, for a non-object top level, the expected type.
TEST(Reader, NamesTheDuplicateAndTheExpectedType) {
  Result<AppConfig> duplicate = deserialize_app_config(R"({"pos_x": 1, "pos_x": 1})");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_NE(duplicate.error().find("duplicate field `pos_x`"), std::string::npos)
      << duplicate.error();

  Result<AppConfig> scalar = deserialize_app_config("42");
  ASSERT_FALSE(scalar.ok());
  EXPECT_NE(scalar.error().find("struct AppConfig"), std::string::npos) << scalar.error();
}

// A million levels of nesting must neither recurse nor allocate without bound.
TEST(Reader, HugeNestingFailsQuickly) {
  // The arrays are never closed, so only a depth limit can end the read early.
  const std::string text = "{\"x\": " + std::string(1'000'000, '[');
  EXPECT_FALSE(deserialize_app_config(text).ok());
}

}  // namespace
}  // namespace nibblet
