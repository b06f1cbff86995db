// An unbounded channel that keeps the order of sending. Sending never waits for the receiver, so
// the hook thread is never held up by the input thread.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "input/input_message.h"

namespace nibblet {

namespace input_channel_detail {
struct Shared;
struct SenderToken;
}  // namespace input_channel_detail

class InputReceiver;

// Copies share one sending end; the channel closes when the last copy is gone.
class InputSender {
 public:
  // False when the receiving end is gone (the message is dropped).
  bool send(InputMessage message) const;

 private:
  friend std::pair<InputSender, InputReceiver> make_input_channel();
  explicit InputSender(std::shared_ptr<input_channel_detail::SenderToken> token)
      : token_(std::move(token)) {}
  std::shared_ptr<input_channel_detail::SenderToken> token_;
};

class InputReceiver {
 public:
  InputReceiver(InputReceiver&&) noexcept = default;
  InputReceiver& operator=(InputReceiver&&) noexcept = default;
  ~InputReceiver();

  // Waits for the next message; nothing once the sending end is gone and every message was taken.
  std::optional<InputMessage> receive();

 private:
  friend std::pair<InputSender, InputReceiver> make_input_channel();
  explicit InputReceiver(std::shared_ptr<input_channel_detail::Shared> shared)
      : shared_(std::move(shared)) {}
  std::shared_ptr<input_channel_detail::Shared> shared_;
};

std::pair<InputSender, InputReceiver> make_input_channel();

}  // namespace nibblet
