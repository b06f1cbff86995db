// The one piece of state that the program hands the framework when it builds the application,
// kept with the type it was handed as, so that AppHandle::state<T>() can refuse any other T.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace nibblet::framework {

class ManagedState {
 public:
  ManagedState() = default;
  template <class T>
  explicit ManagedState(std::shared_ptr<T> object) : object_(std::move(object)), type_(typeid(T)) {}

  // The object when it was handed in as a T; null for any other T and when none was.
  template <class T>
  T* get_if() const {
    return object_ && type_ == typeid(T) ? static_cast<T*>(object_.get()) : nullptr;
  }

  bool empty() const { return object_ == nullptr; }
  std::type_index type() const { return type_; }

 private:
  std::shared_ptr<void> object_;
  std::type_index type_ = typeid(void);
};

// A type's name as written in C++ where the compiler can tell it, else its mangled name.
inline std::string readable_type_name(std::type_index type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

// Asking for the managed state as a type it is not is a fault of the program: it ends here, with
// both types named, rather than handing out an object of the wrong type.
[[noreturn]] inline void fail_managed_state_type(std::type_index asked, const ManagedState& held) {
  const std::string asked_name = readable_type_name(asked);
  if (held.empty()) {
    std::fprintf(stderr, "AppHandle::state<%s>(): no state is managed\n", asked_name.c_str());
  } else {
    std::fprintf(stderr, "AppHandle::state<%s>(): the managed state is a %s\n", asked_name.c_str(),
                 readable_type_name(held.type()).c_str());
  }
  std::abort();
}

}  // namespace nibblet::framework
