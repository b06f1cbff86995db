// Fuzz target for the configuration reader: it must never crash, and whatever it accepts must
// come back unchanged through every one of the record's JSON forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nibblet::Result<nibblet::AppConfig> read = nibblet::deserialize_app_config(text);
  if (!read.ok()) return 0;
  const nibblet::AppConfig& config = read.value();
  for (const std::string& form :
       {nibblet::app_config_to_file_text(config), nibblet::app_config_to_json_bytes(config),
        nibblet::app_config_to_json_value(config).dump()}) {
    nibblet::Result<nibblet::AppConfig> again = nibblet::deserialize_app_config(form);
    if (!again.ok() || !(again.value() == config)) std::abort();
  }
  return 0;
}
