// The strict reader of AppConfig. It runs over nlohmann's event (SAX) parser, which keeps its own
// nesting stack on the heap, so deeply nested input cannot exhaust the call stack; the handler
// applies the record's rules as the events arrive and stops at the first breach.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "config/app_config.h"
#include "config/app_config_fields.h"

namespace nibblet {

namespace {

using nlohmann::json;

constexpr int kMaxDepth = 128;
constexpr int kIgnoredField = kAppConfigFieldCount;

FieldKind kind_of(int field) {
  return kAppConfigFields[field].kind();
}

const char* kind_name(int field) {
  return field_kind_name(kind_of(field));
}

std::string key_of(int field) {
  return std::string(kAppConfigFields[field].key);
}

class ConfigReader : public nlohmann::json_sax<json> {
 public:
  ConfigReader() : config_(default_app_config()) {}

  const std::optional<std::string>& failure() const { return failure_; }
  const AppConfig& config() const { return config_; }

  bool null() override {
    return scalar("null", [](int) { return false; });
  }

  bool boolean(bool value) override {
    return scalar(value ? "boolean `true`" : "boolean `false`", [&](int field) {
      if (kind_of(field) != FieldKind::kBool) return false;
      member<bool>(field) = value;
      return true;
    });
  }

  // Only negative integers arrive here: nlohmann hands non-negative ones to number_unsigned.
  bool number_integer(number_integer_t value) override {
    return scalar("integer `" + std::to_string(value) + "`", [&](int field) {
      if (kind_of(field) == FieldKind::kFloat) return store_float(field, double(value));
      if (kind_of(field) != FieldKind::kI32) return false;
      if (value < std::numeric_limits<int32_t>::min()) return out_of_range(field);
      member<int32_t>(field) = static_cast<int32_t>(value);
      return true;
    });
  }

  bool number_unsigned(number_unsigned_t value) override {
    return scalar("integer `" + std::to_string(value) + "`", [&](int field) {
      switch (kind_of(field)) {
        case FieldKind::kU32:
          if (value > std::numeric_limits<uint32_t>::max()) return out_of_range(field);
          member<uint32_t>(field) = static_cast<uint32_t>(value);
          return true;
        case FieldKind::kU64:
          member<uint64_t>(field) = value;
          return true;
        case FieldKind::kI32:
          if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return out_of_range(field);
          }
          member<int32_t>(field) = static_cast<int32_t>(value);
          return true;
        case FieldKind::kFloat:
          return store_float(field, static_cast<double>(value));
        default:
          return false;
      }
    });
  }

  // Numbers with a fraction or an exponent, and integers beyond 64 bits.
  bool number_float(number_float_t value, const string_t& text) override {
    return scalar("floating point `" + text + "`", [&](int field) {
      if (kind_of(field) != FieldKind::kFloat) return false;
      return store_float(field, value);
    });
  }

  bool string(string_t& value) override {
    return scalar("string", [&](int field) {
      if (kind_of(field) != FieldKind::kText) return false;
      member<std::string>(field) = std::move(value);
      return true;
    });
  }

  bool binary(binary_t&) override { return fail("unexpected binary value"); }

  bool start_object(std::size_t) override { return open("map", Form::kObject); }
  bool start_array(std::size_t) override { return open("sequence", Form::kArray); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;  // a key inside an ignored value
    field_ = app_config_field_from_key(key);
    if (field_ == kIgnoredField) return true;
    if (filled_[field_]) return fail("duplicate field `" + key + "`");
    return true;
  }

  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (!failure_) failure_ = error.what();
    return false;
  }

 private:
  enum class Form { kNone, kObject, kArray };

  bool fail(std::string message) {
    if (!failure_) failure_ = std::move(message);
    return false;
  }

  bool out_of_range(int field) {
    return fail("invalid value for `" + key_of(field) + "`: out of range for " + kind_name(field));
  }

  bool store_float(int field, double value) {
    if (!std::isfinite(value)) return fail("number out of range");
    member<double>(field) = value;
    return true;
  }

  // The field that the value now starting belongs to: 0..12, or 13 for a value to skip.
  // Fails for a top-level scalar and for a 14th array element.
  std::optional<int> target(const std::string& what) {
    if (depth_ == 0) {
      fail("invalid type: " + what + ", expected " + app_config_expecting());
      return std::nullopt;
    }
    if (depth_ > 1) return kIgnoredField;
    if (form_ == Form::kObject) return field_;
    if (next_element_ >= kAppConfigFieldCount) {
      fail("invalid length " + std::to_string(next_element_ + 1) + ", expected at most " +
           std::to_string(kAppConfigFieldCount) + " elements");
      return std::nullopt;
    }
    return next_element_++;
  }

  template <class Store>
  bool scalar(const std::string& what, Store store) {
    std::optional<int> field = target(what);
    if (!field) return false;
    if (*field == kIgnoredField) return true;
    if (!store(*field)) {
      return fail("invalid type: " + what + ", expected " + kind_name(*field) + " for `" +
                  key_of(*field) + "`");
    }
    filled_[*field] = true;
    return true;
  }

  bool open(const char* what, Form form) {
    if (depth_ == 0) {
      form_ = form;
    } else {
      std::optional<int> field = target(what);
      if (!field) return false;
      if (*field != kIgnoredField) {
        return fail(std::string("invalid type: ") + what + ", expected " + kind_name(*field) +
                    " for `" + key_of(*field) + "`");
      }
    }
    if (++depth_ > kMaxDepth) return fail("recursion limit exceeded");
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  // The member of `field`, whose kind the caller has checked.
  template <class T>
  T& member(int field) {
    return config_.*std::get<T AppConfig::*>(kAppConfigFields[field].member);
  }

  AppConfig config_;  // starts as the defaults; a field is overwritten when the text gives it
  std::array<bool, kAppConfigFieldCount> filled_{};
  std::optional<std::string> failure_;
  Form form_ = Form::kNone;
  int depth_ = 0;
  int field_ = kIgnoredField;  // the field of the member whose value comes next (object form)
  int next_element_ = 0;       // the field of the next element (array form)
};

bool is_json_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

Result<AppConfig> deserialize_app_config(std::string_view text) {
  // Decide the form on the first significant character ourselves: the event parser would skip a
  // byte-order mark, which is no JSON whitespace.
  size_t start = 0;
  while (start < text.size() && is_json_whitespace(text[start])) ++start;
  if (start == text.size()) return Error{"EOF while parsing a value"};
  if (text[start] != '{' && text[start] != '[') {
    return Error{"invalid type: expected " + app_config_expecting()};
  }

  // A raw NUL byte is valid nowhere in JSON, but the event parser takes it for the end of input.
  if (text.find('\0') != std::string_view::npos) return Error{"control character NUL in the text"};

  ConfigReader reader;
  bool accepted = false;
  try {
    accepted = json::sax_parse(text.substr(start), &reader, json::input_format_t::json, true);
  } catch (const json::exception& error) {
    return Error{error.what()};
  }
  if (!accepted || reader.failure()) {
    return Error{reader.failure().value_or("invalid JSON")};
  }
  return reader.config();
}

}  // namespace nibblet
