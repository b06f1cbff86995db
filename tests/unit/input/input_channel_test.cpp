#include "input/input_channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "global_hook/hook_event.h"
#include "input/input_listener.h"

namespace nibblet {
namespace {

InputMessage move(double x) {
  return {InputMessage::Move{x, -x}};
}

TEST(InputChannel, KeepsOrderWithoutBoundAndEndsWhenTheLastSenderIsGone) {
  auto [sender, receiver] = make_input_channel();
  constexpr int kCount = 100'000;  // far more than any bounded queue would hold unread
  {
    InputSender copy = sender;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE((i % 2 ? copy : sender).send(move(i)));
  }
  { auto drop = std::move(sender); }
  for (int i = 0; i < kCount; ++i) {
    auto message = receiver.receive();
    ASSERT_TRUE(message.has_value());
    ASSERT_EQ(*message, move(i));
  }
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(InputChannel, ReceiveWaitsForASenderOnAnotherThread) {
  auto [sender, receiver] = make_input_channel();
  std::thread producer([sender = std::move(sender)] {
    for (int i = 0; i < 1000; ++i) sender.send(move(i));
  });
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(receiver.receive(), move(i));
  producer.join();
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(InputChannel, SendingWithoutAReceiverFailsQuietly) {
  auto [sender, receiver] = make_input_channel();
  { auto drop = std::move(receiver); }
  EXPECT_FALSE(sender.send(move(1)));
  // The hook callback ignores the failure.
  on_hook_event(sender, {HookEvent::ButtonDown{}});
}

TEST(OnHookEvent, EachHookEventBecomesOneMessage) {
  auto [sender, receiver] = make_input_channel();
  const HookEvent events[] = {
      {HookEvent::KeyDown{NamedKey::KeyA}},    {HookEvent::KeyDown{HookKey::Unknown(92)}},
      {HookEvent::KeyDown{NamedKey::Return}},  {HookEvent::ButtonDown{}},
      {HookEvent::PointerMove{-12.0, 2159.0}},
  };
  const InputMessage expected[] = {
      {InputMessage::Key{"KeyA"}},         {InputMessage::Key{"Unknown(92)"}},
      {InputMessage::Key{"Return"}},       {InputMessage::Click{}},
      {InputMessage::Move{-12.0, 2159.0}},
  };
  for (const HookEvent& event : events) on_hook_event(sender, event);
  for (const InputMessage& message : expected) EXPECT_EQ(receiver.receive(), message);
}

}  // namespace
}  // namespace nibblet
