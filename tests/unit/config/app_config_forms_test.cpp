/*
 * Tests how an AppConfig record is written out in three text forms and read back. The file form is
 * indented JSON, the reply form is compact JSON in field order, and the event form is an
 * nlohmann::json value whose dump sorts the keys. The tests pin each form's exact bytes for the
 * defaults and for a record with every field at an edge. They check that the three forms hold the
 * same members and that each reads back through deserialize_app_config to an equal record. They
 * also map keys to field numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "config/app_config.h"

namespace nibblet {
namespace {

// The file form uses two-space indents and a colon plus a space between key and value. It puts one
// member per line in field order, with no line break after the closing brace.
constexpr std::string_view kDefaultFileForm = R"({
  "idle_timeout_secs": 4,
  "anim_speed": "normal",
  "scale": 0.65,
  "opacity": 1.0,
  "click_through": false,
  "sound_enabled": true,
  "model_id": "classic",
  "usage_count": 0,
  "rest_reminder": true,
  "rest_interval": 1000,
  "pos_x": -1,
  "pos_y": -1,
  "debug_dump": false
})";

// Same members and order as the file form, with no whitespace outside strings.
constexpr std::string_view kDefaultReplyForm =
    R"({"idle_timeout_secs":4,"anim_speed":"normal","scale":0.65,"opacity":1.0,)"
    R"("click_through":false,"sound_enabled":true,"model_id":"classic","usage_count":0,)"
    R"("rest_reminder":true,"rest_interval":1000,"pos_x":-1,"pos_y":-1,"debug_dump":false})";

// Same members with keys in sorted order, as the event form's dump prints them, so it differs from
// the reply form only in order.
constexpr std::string_view kDefaultEventForm =
    R"({"anim_speed":"normal","click_through":false,"debug_dump":false,"idle_timeout_secs":4,)"
    R"("model_id":"classic","opacity":1.0,"pos_x":-1,"pos_y":-1,"rest_interval":1000,)"
    R"("rest_reminder":true,"scale":0.65,"sound_enabled":true,"usage_count":0})";

// Every field is at a limit or unusual: largest unsigned values, smallest and largest int32
// positions, an empty speed text, zero interval and flipped flags. The model text holds characters
// that need escaping next to bytes that do not.
AppConfig unusual_record() {
  AppConfig config;
  config.idle_timeout_secs = std::numeric_limits<uint32_t>::max();
  config.anim_speed = "";
  config.scale = 100.0;
  config.opacity = 1e-7;
  config.click_through = true;
  config.sound_enabled = false;
  config.model_id = "q\"b\\s/\n\t\x01\x7f\xE7\x8C\xAB";
  config.usage_count = std::numeric_limits<uint64_t>::max();
  config.rest_reminder = false;
  config.rest_interval = 0;
  config.pos_x = std::numeric_limits<int32_t>::min();
  config.pos_y = std::numeric_limits<int32_t>::max();
  config.debug_dump = true;
  return config;
}

TEST(AppConfigForms, DefaultsInTheFileFormAreFifteenLinesWithoutFinalLineBreak) {
  const std::string text = app_config_to_file_text(default_app_config());
  EXPECT_EQ(text, kDefaultFileForm);
  // Fifteen lines need exactly fourteen line breaks, which proves there is no trailing newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
  EXPECT_EQ(text.back(), '}');
}

TEST(AppConfigForms, DefaultsInTheReplyAndEventForms) {
  EXPECT_EQ(app_config_to_json_bytes(default_app_config()), kDefaultReplyForm);
  EXPECT_EQ(app_config_to_json_value(default_app_config()).dump(), kDefaultEventForm);
}

TEST(AppConfigForms, ValuesAtTheirLimitsAndEscapes) {
  const AppConfig config = unusual_record();
  const std::string escaped_model = R"("q\"b\\s/\n\t\u0001)"
                                    "\x7f\xE7\x8C\xAB\"";
  EXPECT_EQ(app_config_to_file_text(config),
            "{\n"
            "  \"idle_timeout_secs\": 4294967295,\n"
            "  \"anim_speed\": \"\",\n"
            "  \"scale\": 100.0,\n"
            "  \"opacity\": 1e-07,\n"
            "  \"click_through\": true,\n"
            "  \"sound_enabled\": false,\n"
            "  \"model_id\": " +
                escaped_model +
                ",\n"
                "  \"usage_count\": 18446744073709551615,\n"
                "  \"rest_reminder\": false,\n"
                "  \"rest_interval\": 0,\n"
                "  \"pos_x\": -2147483648,\n"
                "  \"pos_y\": 2147483647,\n"
                "  \"debug_dump\": true\n"
                "}");
}

// The three forms hold the same members: the reply form is the file form without whitespace
// outside strings, the event form the same members sorted by key.
TEST(AppConfigForms, TheThreeFormsAgree) {
  // The reply form should equal the file form with spaces and newlines outside strings removed.
  // The event form is compared as parsed JSON because its keys come in a different order.
  for (const AppConfig& config : {default_app_config(), unusual_record()}) {
    std::string squeezed;
    bool in_string = false;
    const std::string file = app_config_to_file_text(config);
    for (size_t i = 0; i < file.size(); ++i) {
      char c = file[i];
      // An escape is copied as a pair so that an escaped quote, as in q\"b, does not flip
      // in_string and strip spaces inside the text.
      if (in_string && c == '\\') {
        squeezed += c;
        squeezed += file[++i];
        continue;
      }
      if (c == '"') in_string = !in_string;
      if (!in_string && (c == ' ' || c == '\n')) continue;
      squeezed += c;
    }
    EXPECT_EQ(squeezed, app_config_to_json_bytes(config));
    EXPECT_EQ(nlohmann::json::parse(app_config_to_json_bytes(config)),
              app_config_to_json_value(config));
    // Thirteen members, one per field, and no extra keys.
    EXPECT_EQ(app_config_to_json_value(config).size(), 13u);
  }
}

TEST(AppConfigForms, FloatsReadBackAsTheSameValue) {
  // Each value must survive a write and read exactly, including tiny and huge values, negative
  // zero and whole numbers around 1e15 and 1e16.
  for (double value : {0.1, 0.65, 1.0 / 3.0, 2.5e-300, 1.7976931348623157e308, -0.0, 1e15, 1e16}) {
    AppConfig config;
    config.scale = value;
    const std::string text = app_config_to_file_text(config);
    Result<AppConfig> read = deserialize_app_config(text);
    ASSERT_TRUE(read.ok()) << text;
    EXPECT_EQ(read.value().scale, value) << text;
    const std::string member = nlohmann::json(value).dump();
    // A float member must show a point or an exponent, so whole doubles such as 1.0 never print as
    // bare integers.
    EXPECT_NE(member.find_first_of(".e"), std::string::npos) << member;
  }
}

TEST(AppConfigForms, EveryFormReadsBackToTheSameRecord) {
  const AppConfig config = unusual_record();
  // The file, reply and event forms must all read back to the same record.
  for (const std::string& text : {app_config_to_file_text(config), app_config_to_json_bytes(config),
                                  app_config_to_json_value(config).dump()}) {
    Result<AppConfig> read = deserialize_app_config(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), config);
  }
}

TEST(AppConfigForms, KeysMapToFieldNumbersByteForByte) {
  // Field numbers count from zero in declaration order: model_id is the seventh field and
  // debug_dump the thirteenth. Any key that does not match byte for byte gets 13, one past the
  // last field.
  EXPECT_EQ(app_config_field_from_key("idle_timeout_secs"), 0);
  EXPECT_EQ(app_config_field_from_key("model_id"), 6);
  EXPECT_EQ(app_config_field_from_key("debug_dump"), 12);
  // Differing only in case does not match.
  EXPECT_EQ(app_config_field_from_key("Debug_dump"), 13);
  EXPECT_EQ(app_config_field_from_key("scale "), 13);
  EXPECT_EQ(app_config_field_from_key(""), 13);
  // This name is what the reader's error text uses when the input is neither an object nor an
  // array.
  EXPECT_EQ(app_config_expecting(), "struct AppConfig");
}

}  // namespace
}  // namespace nibblet
