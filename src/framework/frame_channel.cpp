/*
 * Implements both ends of the shared-memory frame channel. The writer creates a sealed memfd
 * holding a Header followed by the pixel area, plus a nonblocking eventfd. The reader attaches to
 * the descriptors it receives, checks them and maps the same block. Header::sequence works as a
 * sequence lock: write() makes it odd, copies the frame, then makes it even. take() copies the
 * frame and rechecks the sequence. Header::shown carries the reader's state back to the writer.
 */
#include "framework/frame_channel.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace nibblet::framework {
namespace {

constexpr uint32_t kMagic = 0x6e626672;  // "nbfr"

// Resetting to -1 makes a second call, or a destructor after a move, close nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// The wake-up is read on the program's main thread: anything but an eventfd that never blocks
// (a pipe, a socket, a blocking eventfd that the web process drains first) could stop it.
bool is_nonblocking_eventfd(int fd) {
  // readlink does not terminate its result, so only `length` bytes are compared. A longer target
  // is cut at 64 bytes and so never matches.
  if (fd < 0 || !nonblocking(fd)) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[64];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 &&
         std::string_view(target, static_cast<size_t>(length)) == "anon_inode:[eventfd]";
}

}  // namespace

struct FrameChannelEnd::Header {
  uint32_t magic;
  uint32_t sequence;  // odd while a frame is being written
  uint64_t capacity;  // bytes of pixels after the header
  int32_t width;
  int32_t height;
  double opacity;
  // Pixels begin right after this struct, at sizeof(Header) in the mapping.
  uint32_t shown;  // written by the reader: 1 while the program paints the frames
};

FrameChannelEnd::FrameChannelEnd(int memory_fd, int wake_fd, void* mapping, size_t size)
    : memory_fd_(memory_fd), wake_fd_(wake_fd), mapping_(mapping), size_(size) {}

FrameChannelEnd::FrameChannelEnd(FrameChannelEnd&& other) noexcept
    : memory_fd_(other.memory_fd_),
      wake_fd_(other.wake_fd_),
      mapping_(other.mapping_),
      size_(other.size_) {
  // The moved-from end is left holding -1 and null, so its destructor releases nothing.
  other.memory_fd_ = other.wake_fd_ = -1;
  other.mapping_ = nullptr;
  other.size_ = 0;
}

FrameChannelEnd::~FrameChannelEnd() {
  if (mapping_) munmap(mapping_, size_);
  close_fd(memory_fd_);
  close_fd(wake_fd_);
}

FrameChannelEnd::Header* FrameChannelEnd::header() const {
  return static_cast<Header*>(mapping_);
}

uint8_t* FrameChannelEnd::pixels() const {
  return static_cast<uint8_t*>(mapping_) + sizeof(Header);
}

size_t FrameChannelEnd::capacity() const {
  return size_ - sizeof(Header);
}

std::optional<FrameChannelWriter> FrameChannelWriter::create(size_t capacity) {
  if (capacity > kFrameChannelMaxCapacity) {
    errno = EFBIG;
    return std::nullopt;
  }
  int memory_fd = memfd_create("nibblet-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  // The eventfd is only made once the memfd exists. On any failure, errno is saved across the
  // closes so the caller sees the first cause.
  int wake_fd = memory_fd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  const size_t size = sizeof(Header) + capacity;
  void* mapping = MAP_FAILED;
  if (memory_fd >= 0 && wake_fd >= 0 && ftruncate(memory_fd, static_cast<off_t>(size)) == 0) {
    // The reader must not be able to shrink it under the writer (a fault on the next write).
    fcntl(memory_fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory_fd, 0);
  }
  if (mapping == MAP_FAILED) {
    const int error = errno;
    close_fd(memory_fd);
    close_fd(wake_fd);
    errno = error;
    return std::nullopt;
  }
  auto* head = static_cast<Header*>(mapping);
  head->magic = kMagic;
  // Sequence 0 means no frame yet, which take() treats as nothing to show.
  head->sequence = 0;
  head->capacity = capacity;
  head->shown = 0;
  return FrameChannelWriter(memory_fd, wake_fd, mapping, size);
}

bool FrameChannelWriter::write(int width, int height, const uint8_t* rgba, size_t size,
                               double opacity) {
  // The size must equal width × height × 4 (100 × 50 needs 20000 bytes) and fit the capacity.
  if (!rgba || width <= 0 || height <= 0) return false;
  if (size != static_cast<size_t>(width) * static_cast<size_t>(height) * 4 || size > capacity()) {
    return false;
  }
  Header* head = header();
  std::atomic_ref<uint32_t> sequence(head->sequence);
  const uint32_t before = sequence.load(std::memory_order_relaxed);
  sequence.store(before + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  head->width = width;
  head->height = height;
  head->opacity = opacity;
  std::memcpy(pixels(), rgba, size);
  sequence.store(before + 2, std::memory_order_release);
  // eventfd adds up the written counts. False here means the frame is already in memory but the
  // wake-up was not delivered.
  const uint64_t one = 1;
  return ::write(wake_fd_, &one, sizeof one) == sizeof one;
}

bool FrameChannelWriter::fits(int width, int height) const {
  // The product is taken in 64 bits, so 8192 × 8192 × 4 cannot overflow int.
  return width > 0 && height > 0 &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= capacity();
}

bool FrameChannelWriter::shown() const {
  return std::atomic_ref<uint32_t>(header()->shown).load(std::memory_order_acquire) == 1;
}

// The descriptors are owned from here on, so every failed check closes both. The size must lie
// between a bare header and the largest channel, and the shrink seal keeps the mapped size valid.
std::optional<FrameChannelReader> FrameChannelReader::attach(int memory_fd, int wake_fd) {
  struct stat info {};
  void* mapping = MAP_FAILED;
  size_t size = 0;
  if (memory_fd >= 0 && is_nonblocking_eventfd(wake_fd) && fstat(memory_fd, &info) == 0 &&
      info.st_size >= static_cast<off_t>(sizeof(Header)) &&
      static_cast<uint64_t>(info.st_size) <= sizeof(Header) + kFrameChannelMaxCapacity &&
      (fcntl(memory_fd, F_GET_SEALS) & F_SEAL_SHRINK)) {
    size = static_cast<size_t>(info.st_size);
    // Writable for the one word the reader writes (Header::shown).
    mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory_fd, 0);
  }
  if (mapping == MAP_FAILED || static_cast<Header*>(mapping)->magic != kMagic) {
    if (mapping != MAP_FAILED) munmap(mapping, size);
    close_fd(memory_fd);
    close_fd(wake_fd);
    return std::nullopt;
  }
  return FrameChannelReader(memory_fd, wake_fd, mapping, size);
}

const ChannelFrame* FrameChannelReader::take() {
  // The flag belongs to the descriptor both processes share: the web process could clear it.
  broken_ = broken_ || !nonblocking(wake_fd_);
  if (broken_) return nullptr;
  // One read takes the whole count: a loop could be kept going by a web process that keeps writing.
  uint64_t count = 0;
  (void)!::read(wake_fd_, &count, sizeof count);
  const Header* head = header();
  std::atomic_ref<uint32_t> sequence(const_cast<uint32_t&>(head->sequence));
  const uint32_t before = sequence.load(std::memory_order_acquire);
  // Zero means nothing has been written yet; an odd value means a write is in progress.
  if (before == 0 || (before & 1)) return nullptr;
  const int32_t width = head->width;
  const int32_t height = head->height;
  const double opacity = head->opacity;
  // The header comes from the other process, so its size is checked against this mapping before
  // any copy.
  if (width <= 0 || height <= 0 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > capacity()) {
    return nullptr;
  }
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  frame_.rgba.resize(size);
  std::memcpy(frame_.rgba.data(), pixels(), size);
  // If the sequence moved during the copy, the frame is dropped. With before = 4, a writer that
  // stepped to 5 makes the recheck fail, and the wake-up that follows brings the newer frame.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (sequence.load(std::memory_order_relaxed) != before) return nullptr;
  frame_.width = width;
  frame_.height = height;
  // A non-finite opacity is shown as fully opaque.
  frame_.opacity = std::isfinite(opacity) ? opacity : 1;
  return &frame_;
}

void FrameChannelReader::set_shown(bool shown) {
  // The release store pairs with the acquire load in FrameChannelWriter::shown.
  std::atomic_ref<uint32_t>(header()->shown).store(shown ? 1 : 0, std::memory_order_release);
}

}  // namespace nibblet::framework
