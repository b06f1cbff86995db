// The frame channel from the web process to the window, and the choice of the frame path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/frame_channel.h"
#include "framework/frame_path.h"

namespace nibblet::framework {
namespace {

// Fills width × height × 4 bytes with a pattern set by the seed and the index, so two frames of
// one size still differ; seed 1 gives 1, 8, 15 and so on, wrapping at 256.
std::vector<uint8_t> frame_bytes(int width, int height, uint8_t seed) {
  // The width is widened to size_t before multiplying, so the byte count of a large frame such as
  // 2720 × 2720 does not overflow int.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The reader's end of a writer's channel, on duplicates of its descriptors (as the user message
// hands them over).
FrameChannelReader reader_of(const FrameChannelWriter& writer) {
  // attach takes the descriptors it is given and closes them when it fails, so it gets duplicates
  // and the writer's own descriptors stay open.
  std::optional<FrameChannelReader> reader =
      FrameChannelReader::attach(dup(writer.memory_fd()), dup(writer.wake_fd()));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(reader);
  return std::move(*reader);
}

TEST(FrameChannel, CarriesTheLastFrameWrittenWholeWithItsOpacity) {
  // The capacity is the byte count of the largest frame: 64 × 64 × 4 = 16384, so the 64 × 64 frame
  // below fits exactly.
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(64 * 64 * 4);
  ASSERT_TRUE(writer);
  FrameChannelReader reader = reader_of(*writer);
  // Before any write, take returns null rather than an empty frame.
  EXPECT_EQ(reader.take(), nullptr) << "no frame yet";

  const std::vector<uint8_t> first = frame_bytes(3, 2, 1);
  const std::vector<uint8_t> second = frame_bytes(64, 64, 9);
  ASSERT_TRUE(writer->write(3, 2, first.data(), first.size(), 0.65));
  ASSERT_TRUE(writer->write(64, 64, second.data(), second.size(), 1));
  // Two frames, one wake-up handled: the reader gets the later one.
  const ChannelFrame* frame = reader.take();
  ASSERT_NE(frame, nullptr);
  // Width, height, opacity and bytes all come from the second write, so a later frame replaces the
  // earlier one whole instead of mixing with it.
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 64);
  EXPECT_EQ(frame->opacity, 1);
  EXPECT_EQ(frame->rgba, second);

  // After a take, a smaller frame is carried in full again, so the reader does not keep the size
  // of the frame it last took.
  ASSERT_TRUE(writer->write(3, 2, first.data(), first.size(), 0.65));
  frame = reader.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->rgba, first);
  // DOUBLE_EQ because 0.65 has no exact binary form; the opacity is still expected back unchanged.
  EXPECT_DOUBLE_EQ(frame->opacity, 0.65);
}

TEST(FrameChannel, TheWakeUpFiresPerWriteAndIsClearedByTake) {
  // 16 bytes hold one 2 × 2 frame or any smaller one.
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  FrameChannelReader reader = reader_of(*writer);
  uint64_t count = 0;
  // read fails with -1 instead of blocking: the wake descriptor does not block, and no write is
  // pending yet.
  EXPECT_EQ(read(reader.wake_fd(), &count, sizeof count), -1) << "nothing to wake for";
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(writer->write(1, 1, pixel.data(), pixel.size(), 1));
  ASSERT_NE(reader.take(), nullptr);
  // take consumes the wake-up, so a loop polling wake_fd is not woken again for a frame already
  // taken.
  EXPECT_EQ(read(reader.wake_fd(), &count, sizeof count), -1) << "take() cleared the wake-up";
}

TEST(FrameChannel, RefusesFramesThatDoNotAgreeOrDoNotFit) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(8 * 8 * 4);
  ASSERT_TRUE(writer);
  const std::vector<uint8_t> big = frame_bytes(9, 9, 0);
  const std::vector<uint8_t> small = frame_bytes(2, 2, 0);
  // 9 × 9 × 4 = 324 bytes are more than the 8 × 8 × 4 = 256 the channel was made for.
  EXPECT_FALSE(writer->write(9, 9, big.data(), big.size(), 1)) << "beyond the capacity";
  // 2 × 3 × 4 = 24 bytes are claimed, but only the 16 of a 2 × 2 frame are given.
  EXPECT_FALSE(writer->write(2, 3, small.data(), small.size(), 1)) << "sizes disagree";
  // A zero width, and then a null buffer, are refused even where the other arguments agree.
  EXPECT_FALSE(writer->write(0, 2, small.data(), 0, 1));
  EXPECT_FALSE(writer->write(2, 2, nullptr, small.size(), 1));
  FrameChannelReader reader = reader_of(*writer);
  // None of the refused writes left a frame behind for the reader.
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
  // One step turns the even count of a finished write into an odd one, so take refuses the frame;
  // a second step makes it even again and the same frame can be taken.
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
  // plain goes in without dup because attach takes it; the wake descriptor is duplicated for the
  // same reason.
  EXPECT_FALSE(FrameChannelReader::attach(plain, dup(writer->wake_fd())));
  // An invalid descriptor on either side is refused.
  EXPECT_FALSE(FrameChannelReader::attach(-1, dup(writer->wake_fd())));
  EXPECT_FALSE(FrameChannelReader::attach(dup(writer->memory_fd()), -1));
}

TEST(FrameChannel, TheReaderRefusesAWakeUpThatCouldBlockIt) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  int pipe_fds[2];
  // Made non-blocking on purpose: attach refuses any pipe, not only one that blocks.
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  // Only the read end is handed to attach, so the write end is closed at once.
  close(pipe_fds[1]);
  // Each descriptor here is readable, but none is a non-blocking eventfd: attach checks the kind
  // and the flags of the wake descriptor, not just that it is open.
  const struct {
    const char* what;
    int wake_fd;
  } cases[] = {
      {"a pipe, even one that does not block", pipe_fds[0]},
      {"an eventfd that blocks", eventfd(0, EFD_CLOEXEC)},
      {"the memory block itself", dup(writer->memory_fd())},
  };
  for (const auto& c : cases) {
    // Stops before attach when eventfd or dup failed and returned -1.
    ASSERT_GE(c.wake_fd, 0) << c.what;
    // A fresh duplicate of the memory each time, since attach takes that descriptor as well.
    EXPECT_FALSE(FrameChannelReader::attach(dup(writer->memory_fd()), c.wake_fd)) << c.what;
    // attach() took the descriptor and closed it.
    EXPECT_EQ(fcntl(c.wake_fd, F_GETFD), -1) << c.what;
  }
}

TEST(FrameChannel, AWakeUpMadeBlockingAfterwardsBreaksTheChannelWithoutARead) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  FrameChannelReader reader = reader_of(*writer);
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(writer->write(1, 1, pixel.data(), pixel.size(), 1));
  ASSERT_NE(reader.take(), nullptr);
  // After an ordinary take the channel is whole.
  EXPECT_FALSE(reader.broken());
  // The flag lives on the descriptor both processes share: the web process can clear it.
  ASSERT_EQ(fcntl(writer->wake_fd(), F_SETFL, fcntl(writer->wake_fd(), F_GETFL) & ~O_NONBLOCK), 0);
  // Nothing to read now: a read would never return.
  EXPECT_EQ(reader.take(), nullptr);
  // take found the descriptor in blocking mode before reading, returned nothing and marked the
  // channel broken instead of hanging.
  EXPECT_TRUE(reader.broken());
}

TEST(FrameChannel, TheWriterHearsWhetherTheProgramPaintsItsFrames) {
  std::optional<FrameChannelWriter> writer = FrameChannelWriter::create(16);
  ASSERT_TRUE(writer);
  // The flag goes from the reader to the writer over the shared descriptors; it stays false until
  // a reader sets it.
  EXPECT_FALSE(writer->shown()) << "no reader yet";
  FrameChannelReader reader = reader_of(*writer);
  EXPECT_FALSE(writer->shown()) << "attached, no frame painted yet";
  reader.set_shown(true);
  EXPECT_TRUE(writer->shown());
  // A frame written after it leaves it as it is.
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(writer->write(1, 1, pixel.data(), pixel.size(), 1));
  // Writing a frame does not clear the flag; only the reader's set_shown(false) below does.
  EXPECT_TRUE(writer->shown());
  ASSERT_NE(reader.take(), nullptr);
  reader.set_shown(false);
  EXPECT_FALSE(writer->shown());
}

TEST(FrameChannel, ALargerChannelCarriesAFrameBeyondTheFirstSizeUpToTheLargest) {
  // A pet of 680 logical pixels at a scale factor of 4.
  const int side = 2720;
  // With no size, create uses the default capacity, which is below 2720 × 2720 × 4 = 29,593,600
  // bytes.
  std::optional<FrameChannelWriter> first = FrameChannelWriter::create();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->fits(side, side));
  // The capacity is exactly the frame's byte count, 29,593,600, widened to size_t before
  // multiplying.
  std::optional<FrameChannelWriter> larger =
      FrameChannelWriter::create(static_cast<size_t>(side) * side * 4);
  ASSERT_TRUE(larger);
  EXPECT_TRUE(larger->fits(side, side));
  FrameChannelReader reader = reader_of(*larger);
  const std::vector<uint8_t> bytes = frame_bytes(side, side, 9);
  ASSERT_TRUE(larger->write(side, side, bytes.data(), bytes.size(), 1));
  const ChannelFrame* frame = reader.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, side);
  EXPECT_EQ(frame->rgba, bytes);
  // errno is cleared first, so the EFBIG checked below can only come from the refused create.
  errno = 0;
  // One byte over the maximum is refused with EFBIG, which lets a caller tell a request that is
  // too large from other failures.
  EXPECT_FALSE(FrameChannelWriter::create(kFrameChannelMaxCapacity + 1));
  EXPECT_EQ(errno, EFBIG);
}

TEST(FramePath, NativeByDefaultWhenItsExtensionMayBeLoaded) {
  const FramesExtension found = {"/opt/ext", ""};
  const FramesExtension missing = {std::nullopt, "its web extension is missing"};
  const FramesExtension unsafe = {
      std::nullopt, "the web extension folder /x is writable by its group or by others"};
  // Ends every note that chooses native: until the extension answers, frames still go through the
  // web view.
  const std::string until = ", through the web view until its web extension answers";
  // requested is the value of NIBBLET_FRAME_PATH. Unset or empty means the default, native; a
  // value matching neither name case-sensitively, such as "Native", also gives native and is named
  // in the note. native falls back to webview when the extension carries a reason, and that reason
  // ends the note; webview never looks at the extension.
  const struct {
    const char* requested;
    FramesExtension extension;
    FramePath path;
    std::string note;
  } cases[] = {
      {nullptr, found, FramePath::kNative, "frame path: native (the default)" + until},
      {"", found, FramePath::kNative, "frame path: native (the default)" + until},
      {"native", found, FramePath::kNative, "frame path: native (NIBBLET_FRAME_PATH)" + until},
      {"webview", found, FramePath::kWebView, "frame path: webview (NIBBLET_FRAME_PATH)"},
      {nullptr, missing, FramePath::kWebView,
       "frame path: webview (native wanted by the default, but its web extension is missing)"},
      {"native", missing, FramePath::kWebView,
       "frame path: webview (native wanted by NIBBLET_FRAME_PATH, but its web extension is "
       "missing)"},
      {nullptr, unsafe, FramePath::kWebView,
       "frame path: webview (native wanted by the default, but the web extension folder /x is "
       "writable by its group or by others)"},
      {"webview", unsafe, FramePath::kWebView, "frame path: webview (NIBBLET_FRAME_PATH)"},
      {"Native", found, FramePath::kNative,
       "frame path: native (NIBBLET_FRAME_PATH=\"Native\" names none of webview, native)" + until},
  };
  for (const auto& c : cases) {
    const FramePathChoice choice = choose_frame_path(c.requested, c.extension);
    EXPECT_EQ(choice.path, c.path) << (c.requested ? c.requested : "(unset)");
    EXPECT_EQ(choice.note, c.note);
    // extension_dir is filled only when native is chosen; webview leaves it empty even where the
    // extension was found.
    EXPECT_EQ(choice.extension_dir, c.path == FramePath::kNative ? "/opt/ext" : "");
  }
}

// A folder of web extensions made for one case, removed afterwards.
class ExtensionFolder {
 public:
  ExtensionFolder() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/nibblet-extensions.XXXXXX";
    dir_ = mkdtemp(pattern);
    // mkdtemp makes the folder 0700; 0755 is the ordinary mode the safe cases start from.
    chmod(dir_.c_str(), 0755);
  }
  ~ExtensionFolder() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  std::string add(const std::string& name, mode_t mode) const {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, before chmod sets the mode.
    std::ofstream(path) << "library";
    // The mode is set after creation because the mode a new file gets depends on the umask.
    chmod(path.c_str(), mode);
    return path;
  }

 private:
  std::string dir_;
};

TEST(FramePath, TheExtensionFolderMayOnlyBeChangedByRootOrTheUser) {
  // A second library beside the expected one is checked like it, while a text file of any mode is
  // not.
  const struct {
    const char* what;
    std::function<void(const ExtensionFolder&)> prepare;
    const char* refusal;  // the end of the reason; null: the folder may be used
  } cases[] = {
      {"the library alone, read-only for others", [](const ExtensionFolder&) {}, nullptr},
      {"other files that WebKit does not load may be anything",
       [](const ExtensionFolder& f) { f.add("notes.txt", 0666); }, nullptr},
      {"a folder writable by its group",
       [](const ExtensionFolder& f) { chmod(f.dir().c_str(), 0775); },
       "is writable by its group or by others"},
      {"a folder writable by others",
       [](const ExtensionFolder& f) { chmod(f.dir().c_str(), 0757); },
       "is writable by its group or by others"},
      {"a library writable by others",
       [](const ExtensionFolder& f) { f.add("libnibblet_frames.so", 0646); },
       "libnibblet_frames.so is writable by its group or by others"},
      {"another library beside it writable by its group",
       [](const ExtensionFolder& f) { f.add("libother.so", 0664); },
       "libother.so is writable by its group or by others"},
      {"a link in place of the library",
       [](const ExtensionFolder& f) {
         std::filesystem::remove(f.dir() + "/libnibblet_frames.so");
         std::filesystem::create_symlink("/bin/true", f.dir() + "/libnibblet_frames.so");
       },
       "libnibblet_frames.so is not a plain file"},
  };
  for (const auto& c : cases) {
    ExtensionFolder folder;
    // Each case starts from a fresh folder holding the library at 0644, and prepare then changes
    // one thing.
    folder.add("libnibblet_frames.so", 0644);
    c.prepare(folder);
    const std::optional<std::string> unsafe = unsafe_extension_dir(folder.dir());
    if (!c.refusal) {
      EXPECT_FALSE(unsafe) << c.what << ": " << unsafe.value_or("");
    } else {
      ASSERT_TRUE(unsafe) << c.what;
      // Only the end of the reason is compared, because its start names the temporary path.
      EXPECT_TRUE(unsafe->ends_with(c.refusal)) << c.what << ": " << *unsafe;
    }
  }
  // A folder that does not exist is refused as well.
  EXPECT_TRUE(unsafe_extension_dir("/nonexistent/web-extensions"));
}

TEST(FramePath, AFolderOrLibraryOfAnotherUserIsRefused) {
  // Giving a file to another uid needs root, so the test is skipped rather than failed without it.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const uid_t other = 65534;  // nobody
  for (const bool library : {false, true}) {
    ExtensionFolder folder;
    const std::string path = folder.add("libnibblet_frames.so", 0644);
    // One pass gives away the folder and the other the library; both lead to the same reason.
    ASSERT_EQ(chown(library ? path.c_str() : folder.dir().c_str(), other, other), 0);
    const std::optional<std::string> unsafe = unsafe_extension_dir(folder.dir());
    ASSERT_TRUE(unsafe) << (library ? "library" : "folder");
    EXPECT_TRUE(unsafe->ends_with("belongs to another user (uid 65534)")) << *unsafe;
  }
}

// A folder tree made for one case, removed afterwards: <root>/a/b/web-extensions with the library,
// every folder 0755.
class ExtensionTree {
 public:
  ExtensionTree() {
    char pattern[] = "/tmp/nibblet-tree.XXXXXX";
    root_ = mkdtemp(pattern);
    // create_directories makes a, a/b and web-extensions; the loop then sets every level to 0755,
    // because their modes otherwise follow the umask.
    std::filesystem::create_directories(dir());
    for (const std::string& folder : {root_, root_ + "/a", root_ + "/a/b", dir()}) {
      chmod(folder.c_str(), 0755);
    }
    std::ofstream(dir() + "/libnibblet_frames.so") << "library";
    chmod((dir() + "/libnibblet_frames.so").c_str(), 0644);
  }
  ~ExtensionTree() { std::filesystem::remove_all(root_); }
  const std::string& root() const { return root_; }
  std::string dir() const { return root_ + "/a/b/web-extensions"; }

 private:
  std::string root_;
};

TEST(FramePath, EveryFolderOnTheWayMayOnlyBeChangedByRootOrTheUser) {
  const struct {
    const char* what;
    std::function<std::string(const ExtensionTree&)> prepare;  // the path to check
    std::function<std::string(const ExtensionTree&)> refusal;  // empty: the folder may be used
  } cases[] = {
      {"every parent 0755", [](const ExtensionTree& t) { return t.dir(); },
       [](const ExtensionTree&) { return std::string(); }},
      {"a parent writable by others",
       [](const ExtensionTree& t) {
         chmod((t.root() + "/a").c_str(), 0757);
         return t.dir();
       },
       [](const ExtensionTree& t) {
         return "the web extension folder's parent " + t.root() +
                "/a is writable by its group or by others";
       }},
      {"the folder just above writable by its group",
       [](const ExtensionTree& t) {
         chmod((t.root() + "/a/b").c_str(), 0775);
         return t.dir();
       },
       [](const ExtensionTree& t) {
         return "the web extension folder's parent " + t.root() +
                "/a/b is writable by its group or by others";
       }},
      {"a sticky parent writable by all, like /tmp, above a folder of the user's",
       [](const ExtensionTree& t) {
         // A sticky parent that anyone can write to is accepted: others may add entries to it, but
         // they cannot rename or remove the user's a/b.
         chmod((t.root() + "/a").c_str(), 01777);
         return t.dir();
       },
       [](const ExtensionTree&) { return std::string(); }},
      {"the web extension folder itself sticky and writable by all",
       [](const ExtensionTree& t) {
         // The sticky bit does not spare the web extension folder itself, because anyone could
         // still add a library to it.
         chmod(t.dir().c_str(), 01777);
         return t.dir();
       },
       [](const ExtensionTree& t) {
         return "the web extension folder " + t.dir() + " is writable by its group or by others";
       }},
      {"a link on the way",
       [](const ExtensionTree& t) {
         // root/link points at root/a, so the path checked reaches the folder through a symlink,
         // and the reason names that link.
         std::filesystem::create_directory_symlink(t.root() + "/a", t.root() + "/link");
         return t.root() + "/link/b/web-extensions";
       },
       [](const ExtensionTree& t) {
         return "the web extension folder " + t.root() +
                "/link/b/web-extensions is reached through a link: " + t.root() + "/link";
       }},
  };
  for (const auto& c : cases) {
    ExtensionTree tree;
    const std::string dir = c.prepare(tree);
    const std::string refusal = c.refusal(tree);
    const std::optional<std::string> unsafe = unsafe_extension_dir(dir);
    if (refusal.empty()) {
      EXPECT_FALSE(unsafe) << c.what << ": " << unsafe.value_or("");
    } else {
      // value_or turns a folder that was wrongly accepted into a readable mismatch instead of an
      // empty optional.
      EXPECT_EQ(unsafe.value_or("(may be used)"), refusal) << c.what;
    }
  }
}

TEST(FramePath, AParentOfAnotherUserOrASwapThroughItIsFoundAtTheNextCheck) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const uid_t other = 65534;  // nobody
  {
    // A sticky folder spares only the children that root or the user own: the next folder's own
    // check finds another user's.
    ExtensionTree tree;
    chmod((tree.root() + "/a").c_str(), 01777);
    // Under a sticky a, a/b now belongs to another user: a's check passes, and a/b's own ownership
    // check refuses it.
    ASSERT_EQ(chown((tree.root() + "/a/b").c_str(), other, other), 0);
    EXPECT_EQ(unsafe_extension_dir(tree.dir()).value_or("(may be used)"),
              "the web extension folder's parent " + tree.root() +
                  "/a/b belongs to another user (uid 65534)");
  }
  {
    // Safe at start; then another user, owning a parent, puts a folder of his in its place: the
    // check before the next web process finds it.
    ExtensionTree tree;
    // The tree passes at first; the later call checks everything again and keeps nothing from this
    // one.
    ASSERT_FALSE(unsafe_extension_dir(tree.dir()));
    ASSERT_EQ(chown((tree.root() + "/a/b").c_str(), other, other), 0);
    // The user's folder is moved aside within a/b, and a new folder made by this root process
    // takes its name.
    std::filesystem::rename(tree.dir(), tree.root() + "/a/b/taken");
    std::filesystem::create_directory(tree.dir());
    std::ofstream(tree.dir() + "/libnibblet_frames.so") << "his library";
    // The new folder and its library would pass on their own; the refusal comes from a/b, the
    // parent the other user owns.
    EXPECT_EQ(unsafe_extension_dir(tree.dir()).value_or("(may be used)"),
              "the web extension folder's parent " + tree.root() +
                  "/a/b belongs to another user (uid 65534)");
  }
}

}  // namespace
}  // namespace nibblet::framework
