// The channel that carries a page's frames from the web process to the window that paints them:
// one shared memory block (a header and the last frame's pixels) and a wake-up file descriptor
// (an eventfd). The web process writes a frame and wakes the program; the program reads the last
// whole frame. A sequence number in the header, odd while a frame is being written, lets the
// reader drop a frame that changed under it (the next wake-up brings the newer one), so a frame is
// never shown torn. Once the program paints the channel's frames it says so in the header: until
// then the page keeps drawing through the web view as well.
//
// Why not a script message: WebKit hands a script message's typed array over as a plain object
// with one property per byte, and a string costs several copies and conversions of every byte
// (bench/frame_handover measured both).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nibblet::framework {

// The user message that hands the channel's two descriptors (memory, wake-up) to the program.
// A page's frames that outgrow its channel go through a larger one, handed over the same way.
inline constexpr const char* kFrameChannelMessage = "nibblet-frames";
// The user message that says the page's channel could not be made (its parameter: the error
// number, an int32); the page's frames then stay on the web view's path.
inline constexpr const char* kFrameChannelFailedMessage = "nibblet-frames-failed";

// Room for frames of up to 2048 × 2048 pixels: a pet of 680 logical pixels at a scale factor of
// 3. The memory is only committed where frames are written.
inline constexpr size_t kFrameChannelCapacity = size_t{2048} * 2048 * 4;
// The largest channel, for frames of up to 8192 × 8192 pixels (the largest the window paints,
// kMaxFrameSide): a pet of 680 logical pixels at a scale factor of 4 is 2720 pixels wide.
inline constexpr size_t kFrameChannelMaxCapacity = size_t{8192} * 8192 * 4;

// Closes its descriptors and unmaps its memory.
class FrameChannelEnd {
 public:
  FrameChannelEnd(FrameChannelEnd&& other) noexcept;
  FrameChannelEnd& operator=(FrameChannelEnd&&) = delete;
  FrameChannelEnd(const FrameChannelEnd&) = delete;
  ~FrameChannelEnd();

  int memory_fd() const { return memory_fd_; }
  int wake_fd() const { return wake_fd_; }

 protected:
  FrameChannelEnd(int memory_fd, int wake_fd, void* mapping, size_t size);
  struct Header;
  Header* header() const;
  uint8_t* pixels() const;
  size_t capacity() const;

  int memory_fd_ = -1;
  int wake_fd_ = -1;
  void* mapping_ = nullptr;
  size_t size_ = 0;
};

// The web process's end: it makes the channel.
class FrameChannelWriter : public FrameChannelEnd {
 public:
  // A new channel for frames of up to `capacity` bytes (at most kFrameChannelMaxCapacity); nothing
  // when the system refuses one (errno says why).
  static std::optional<FrameChannelWriter> create(size_t capacity = kFrameChannelCapacity);

  // Whether a frame of width × height pixels fits.
  bool fits(int width, int height) const;

  // Writes a frame of width × height RGBA pixels (straight alpha) and wakes the reader. False for a
  // frame whose size does not agree or does not fit.
  bool write(int width, int height, const uint8_t* rgba, size_t size, double opacity);

  // The program paints this channel's frames (FrameChannelReader::set_shown).
  bool shown() const;

 private:
  using FrameChannelEnd::FrameChannelEnd;
};

struct ChannelFrame {
  int width = 0;
  int height = 0;
  double opacity = 1;
  std::vector<uint8_t> rgba;  // width × height × 4 bytes, straight alpha
};

// The program's end: it takes the descriptors the web process sent, and owns them from then on.
class FrameChannelReader : public FrameChannelEnd {
 public:
  // Nothing (and both descriptors closed) when they are not a channel's: the memory a sealed
  // block with the channel's header, the wake-up an eventfd that never blocks its reader.
  static std::optional<FrameChannelReader> attach(int memory_fd, int wake_fd);

  // After a wake-up: the last frame written (valid until the next call), or null when none is
  // whole (none yet, one being written, or a header the reader cannot trust). Clears the wake-up.
  const ChannelFrame* take();

  // The wake-up can no longer be read without blocking (its sender made it blocking after
  // attach()): the channel must be dropped. take() then reads nothing.
  bool broken() const { return broken_; }

  // Tells the web process whether the program paints the channel's frames.
  void set_shown(bool shown);

 private:
  using FrameChannelEnd::FrameChannelEnd;
  ChannelFrame frame_;  // its buffer is kept from frame to frame
  bool broken_ = false;
};

}  // namespace nibblet::framework
