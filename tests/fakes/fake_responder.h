// A stand-in for the framework's responder: records how a call was answered and lets tests wait
// for answers that come from another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app_handle.h"

namespace nibblet::testing {

class FakeResponder : public framework::Responder {
 public:
  enum class Kind { kNone, kResolved, kResolvedRaw, kRejected };

  void resolve(const framework::Json& value) override {
    answer(Kind::kResolved, [&] { value_ = value; });
  }
  void resolve_raw(std::string json_text) override {
    answer(Kind::kResolvedRaw, [&] { raw_ = std::move(json_text); });
  }
  void reject(std::string message) override {
    answer(Kind::kRejected, [&] { error_ = std::move(message); });
  }

  // Waits until the call has been answered; false on time-out.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return answered_.wait_for(lock, timeout, [&] { return answers_ > 0; });
  }

  Kind kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  framework::Json value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  std::string raw() const {
    std::lock_guard lock(mutex_);
    return raw_;
  }
  std::string error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  template <class Store>
  void answer(Kind kind, Store store) {
    {
      std::lock_guard lock(mutex_);
      ++answers_;
      kind_ = kind;
      store();
    }
    answered_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  Kind kind_ = Kind::kNone;
  int answers_ = 0;
  framework::Json value_;
  std::string raw_;
  std::string error_;
};

}  // namespace nibblet::testing
