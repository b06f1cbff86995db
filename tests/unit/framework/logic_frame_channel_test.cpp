// The frame channel from the web process to the window, and the choice of the frame path.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/frame_channel.h"
#include "framework/frame_path.h"

namespace nibblet::framework {
namespace {

std::vector<uint8_t> frame_bytes(int width, int height, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The reader's end of a writer's channel, on duplicates of its descriptors (as the user message
// hands them over).
FrameChannelReader reader_of(const FrameChannelWriter& writer) {
  std::optional<FrameChannelReader> reader =
      FrameChannelReader::attach(dup(writer.memory_fd()), dup(writer.wake_fd()));
  EXPECT_TRUE(reader);
  return std::move(*reader);
}

TEST(FrameChannel, CarriesTheLastFrameWrittenWholeWithItsOpacity) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(64 * 64 * 4);
  ASSERT_TRUE(writer);
  FrameChannelReader reader = reader_of(*writer);
  EXPECT_EQ(reader.take(), nullptr) << "no frame yet";

  const std::vector<uint8_t> first = frame_bytes(3, 2, 1);
  const std::vector<uint8_t> second = frame_bytes(64, 64, 9);
  ASSERT_TRUE(writer->write(3, 2, first.data(), first.size(), 0.65));
  ASSERT_TRUE(writer->write(64, 64, second.data(), second.size(), 1));
  // Two frames, one wake-up handled: the reader gets the later one.
  const ChannelFrame* frame = reader.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 64);
  EXPECT_EQ(frame->opacity, 1);
  EXPECT_EQ(frame->rgba, second);

  ASSERT_TRUE(writer->write(3, 2, first.data(), first.size(), 0.65));
  frame = reader.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->rgba, first);
  EXPECT_DOUBLE_EQ(frame->opacity, 0.65);
}

TEST(FrameChannel, TheWakeUpFiresPerWriteAndIsClearedByTake) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  FrameChannelReader reader = reader_of(*writer);
  uint64_t count = 0;
  EXPECT_EQ(read(reader.wake_fd(), &count, sizeof count), -1) << "nothing to wake for";
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(writer->write(1, 1, pixel.data(), pixel.size(), 1));
  ASSERT_NE(reader.take(), nullptr);
  EXPECT_EQ(read(reader.wake_fd(), &count, sizeof count), -1) << "take() cleared the wake-up";
}

TEST(FrameChannel, RefusesFramesThatDoNotAgreeOrDoNotFit) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(8 * 8 * 4);
  ASSERT_TRUE(writer);
  const std::vector<uint8_t> big = frame_bytes(9, 9, 0);
  const std::vector<uint8_t> small = frame_bytes(2, 2, 0);
  EXPECT_FALSE(writer->write(9, 9, big.data(), big.size(), 1)) << "beyond the capacity";
  EXPECT_FALSE(writer->write(2, 3, small.data(), small.size(), 1)) << "sizes disagree";
  EXPECT_FALSE(writer->write(0, 2, small.data(), 0, 1));
  EXPECT_FALSE(writer->write(2, 2, nullptr, small.size(), 1));
  FrameChannelReader reader = reader_of(*writer);
  EXPECT_EQ(reader.take(), nullptr);
}

TEST(FrameChannel, AFrameBeingWrittenIsNotTaken) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(writer->write(1, 1, pixel.data(), pixel.size(), 1));
  FrameChannelReader reader = reader_of(*writer);
  // The writer stopped half-way: its sequence number (after the magic) is odd.
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, writer->memory_fd(), 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* sequence = static_cast<uint32_t*>(shared) + 1;
  *sequence += 1;
  EXPECT_EQ(reader.take(), nullptr);
  *sequence += 1;
  EXPECT_NE(reader.take(), nullptr);
  munmap(shared, 4096);
}

TEST(FrameChannel, TheReaderRefusesMemoryThatIsNotAChannel) {
  // Any other file: no magic, no seals that keep it from shrinking under the reader.
  const int plain = memfd_create("not-a-channel", MFD_CLOEXEC);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(ftruncate(plain, 4096), 0);
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(FrameChannelReader::attach(plain, dup(writer->wake_fd())));
  EXPECT_FALSE(FrameChannelReader::attach(-1, dup(writer->wake_fd())));
  EXPECT_FALSE(FrameChannelReader::attach(dup(writer->memory_fd()), -1));
}

TEST(FramePath, ChosenBySwitchWhenItsExtensionIsThere) {
  const std::optional<std::string> dir = "/opt/ext";
  const struct {
    const char* requested;
    std::optional<std::string> extension_dir;
    FramePath path;
    const char* note;
  } cases[] = {
      {nullptr, dir, FramePath::kWebView, "frame path: webview (the default)"},
      {"", dir, FramePath::kWebView, "frame path: webview (the default)"},
      {"native", dir, FramePath::kNative, "frame path: native (NIBBLET_FRAME_PATH)"},
      {"webview", dir, FramePath::kWebView, "frame path: webview (NIBBLET_FRAME_PATH)"},
      {"native", std::nullopt, FramePath::kWebView,
       "frame path: webview (native wanted by NIBBLET_FRAME_PATH, but its web extension is "
       "missing)"},
      {"Native", dir, FramePath::kWebView,
       "frame path: webview (NIBBLET_FRAME_PATH=\"Native\" names none of webview, native)"},
  };
  for (const auto& c : cases) {
    const FramePathChoice choice = choose_frame_path(c.requested, c.extension_dir);
    EXPECT_EQ(choice.path, c.path) << (c.requested ? c.requested : "(unset)");
    EXPECT_EQ(choice.note, c.note);
    EXPECT_EQ(choice.extension_dir, c.path == FramePath::kNative ? *dir : "");
  }
}

}  // namespace
}  // namespace nibblet::framework
