// Fuzz target for the key-name mapping: any key code, symbol or layout a hook reports must get a
// name without crashing, named keys must name the code they came from, and the keysym rules must
// answer a code that has a name or none at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "global_hook/key_table.h"
#include "global_hook/x11_keysym_vk.h"

namespace {

// Reads little-endian values from the front of the input; zeros once it runs out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T next() {
    T value{};
    const size_t n = std::min(sizeof(T), size_);
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The name of the key that a code gives: a named key names itself back, any other code is
// "Unknown(<code>)".
void check_code(uint16_t code) {
  const nibblet::HookKey key = nibblet::vk_to_key(code);
  const std::string name = nibblet::hook_key_name(key);
  if (key.is_unknown()) {
    if (key.unknown_code() != code || name != "Unknown(" + std::to_string(code) + ")") std::abort();
    return;
  }
  for (const nibblet::NamedKeyEntry& entry : nibblet::named_key_table()) {
    if (entry.key == key.named()) {
      if (entry.name != name || entry.virtual_key != code) std::abort();
      return;
    }
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  check_code(in.next<uint16_t>());
  check_code(nibblet::keysym_to_vk(in.next<uint32_t>()));

  std::vector<uint32_t> active(in.next<uint8_t>() % 9);
  for (uint32_t& level : active) level = in.next<uint32_t>();
  std::vector<uint32_t> first(in.next<uint8_t>() % 9);
  for (uint32_t& level : first) level = in.next<uint32_t>();
  nibblet::KeyPressSymbols press;
  press.keysym_in_state = in.next<uint32_t>();
  press.active_group_levels = active;
  press.first_group_levels = first;
  press.position = in.rest();
  check_code(nibblet::key_position_to_vk(press.position));
  check_code(nibblet::virtual_key_for_press(press));
  return 0;
}
