// The first copy's open-settings event on Linux: its listening sockets, answered by a thread of
// their own from the moment they listen. Left unanswered while the program starts up (or while
// another user floods them), their queues would fill, and a later copy would find no answer.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/single_instance.h"

namespace nibblet::platform {

class AcceptingEvent final : public OpenSettingsEvent {
 public:
  // Takes the listening (non-blocking) sockets and starts accepting on them.
  explicit AcceptingEvent(std::vector<int> listening_fds);
  ~AcceptingEvent() override;
  AcceptingEvent(const AcceptingEvent&) = delete;
  AcceptingEvent& operator=(const AcceptingEvent&) = delete;

  bool wait() override;

 private:
  // What one look at the sockets came to.
  struct Look {
    bool own = false;          // a connection from this user was taken
    bool held_back = false;    // a connection waits that could not be taken for now
    bool socket_gone = false;  // a socket no longer accepts connections at all
  };

  void accept_until_stopped();
  // Accepts and closes the connections waiting at every socket. Called with `mutex_` held.
  Look take_waiting();
  // Waits `milliseconds`, or less when stopped; true when stopped.
  bool stopped_within(int milliseconds);

  std::vector<int> fds_;
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // a signal not yet handed to wait()
  bool failed_ = false;
  std::thread acceptor_;
};

}  // namespace nibblet::platform
