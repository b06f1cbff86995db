#include "input/input_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace nibblet {
namespace input_channel_detail {

struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<InputMessage> queue;
  bool sender_gone = false;
  bool receiver_gone = false;
};

struct SenderToken {
  explicit SenderToken(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
  ~SenderToken() {
    {
      std::lock_guard lock(shared->mutex);
      shared->sender_gone = true;
    }
    shared->ready.notify_all();
  }
  std::shared_ptr<Shared> shared;
};

}  // namespace input_channel_detail

using input_channel_detail::SenderToken;
using input_channel_detail::Shared;

bool InputSender::send(InputMessage message) const {
  Shared& shared = *token_->shared;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.receiver_gone) return false;
    shared.queue.push_back(std::move(message));
  }
  shared.ready.notify_one();
  return true;
}

InputReceiver::~InputReceiver() {
  if (!shared_) return;  // moved from
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_gone = true;
  shared_->queue.clear();
}

std::optional<InputMessage> InputReceiver::receive() {
  std::unique_lock lock(shared_->mutex);
  shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->sender_gone; });
  if (shared_->queue.empty()) return std::nullopt;
  InputMessage message = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return message;
}

std::pair<InputSender, InputReceiver> make_input_channel() {
  auto shared = std::make_shared<Shared>();
  return {InputSender(std::make_shared<SenderToken>(shared)), InputReceiver(shared)};
}

}  // namespace nibblet
