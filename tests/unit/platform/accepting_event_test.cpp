// The first copy's accepting thread: a connection it cannot accept for want of descriptors stays
// queued and is answered once they are free; the thread does not give up for good.
#include "platform/linux/accepting_event.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nibblet::platform::AcceptingEvent;

// An abstract name of this test process's own.
struct TestAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  TestAddress() {
    const std::string name = "nibblet-accepting-event-test-" + std::to_string(getpid());
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// A socket listening there, non-blocking as the guard's are; -1 when it cannot be made.
int listen_at(const TestAddress& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, address.get(), address.length) == 0 && listen(fd, 16) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// event->wait() on a thread of its own, which shares the event: a test that fails while it still
// waits ends all the same.
std::future<bool> wait_in_thread(const std::shared_ptr<AcceptingEvent>& event) {
  std::promise<bool> answer;
  std::future<bool> answered = answer.get_future();
  std::thread([event, answer = std::move(answer)]() mutable {
    answer.set_value(event->wait());
  }).detach();
  return answered;
}

// Every descriptor this process may still open, taken under a lowered limit; both are given back
// when it goes.
class DescriptorsRunOut {
 public:
  explicit DescriptorsRunOut(int any_open_fd) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      const int fd = dup(any_open_fd);
      if (fd < 0) {
        error_ = errno;
        break;
      }
      taken_.push_back(fd);
    }
  }
  ~DescriptorsRunOut() { give_back(); }
  DescriptorsRunOut(const DescriptorsRunOut&) = delete;
  DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;

  // Why the last one could not be taken: EMFILE once the table is full.
  int error() const { return error_; }

  void give_back() {
    for (int fd : taken_) close(fd);
    taken_.clear();
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  int error_ = 0;
};

// A connection to the address from this process; true when it was made (it waits in the queue
// until it is accepted).
bool connect_to(const TestAddress& address, std::vector<int>& clients) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  clients.push_back(fd);
  return connect(fd, address.get(), address.length) == 0;
}

TEST(AcceptingEvent, AnswersAgainOnceDescriptorsThatRanOutAreFree) {
  const TestAddress address;
  const int listening = listen_at(address);
  ASSERT_GE(listening, 0) << std::strerror(errno);
  const auto event = std::make_shared<AcceptingEvent>(std::vector{listening});
  std::vector<int> clients;
  // Made before the table fills: connecting then needs no descriptor of its own.
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  clients.push_back(client);

  // The waiter starts, and is looked at once, before the table fills: UBSan checks an object's
  // type at its first use through a pipe of its own, which a full table refuses (it then reports
  // an invalid vptr); later uses of the same type are answered from its cache.
  std::future<bool> woke = wait_in_thread(event);
  ASSERT_EQ(woke.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    DescriptorsRunOut table(client);
    ASSERT_EQ(table.error(), EMFILE);
    ASSERT_EQ(connect(client, address.get(), address.length), 0) << std::strerror(errno);
    // The thread meets the connection at once and cannot accept it (EMFILE): no reason to end.
    if (woke.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
      table.give_back();
      FAIL() << "wait() answered " << std::boolalpha << woke.get()
             << " while the descriptors were out: the accepting thread gave up";
    }
  }
  ASSERT_EQ(woke.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "no answer 10 s after the descriptors were free";
  EXPECT_TRUE(woke.get());

  // And it goes on answering later copies.
  woke = wait_in_thread(event);
  ASSERT_TRUE(connect_to(address, clients)) << std::strerror(errno);
  ASSERT_EQ(woke.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "a later connection was not answered within 10 s";
  EXPECT_TRUE(woke.get());
  for (int fd : clients) close(fd);
}

}  // namespace
