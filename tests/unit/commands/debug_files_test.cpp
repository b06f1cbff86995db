/*
 * Tests the debug log appender, the canvas dump and the temp-folder and clock helpers by calling
 * them and reading back the files they leave. The fixture points TMPDIR at a fresh random folder
 * before each test and restores it afterwards, and the writers find their folder through that
 * variable, so every test starts with an empty folder of its own. Tests that loop over several
 * rows remove every file a row made before the next row begins. The later tests plant links, FIFOs
 * and foreign files at the debug file names and check that writes are refused, that nothing
 * blocks, that the planted bytes survive and that the refusal is reported once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/debug_log.h"
#include "commands/debug_dump.h"
#include "fakes/file_bytes.h"
#include "platform/temp_dir.h"
#include "state_machine/state_machine.h"

namespace nibblet {
namespace {

// The status line of a machine that has seen nothing yet, as the dispatcher hands it in.
std::string status_now() {
  // A fresh StateMachine on each call, so the line is that of a machine with no input; the dump
  // test expects exactly "state=none ms_since_input=0 listener_ok=true".
  return StateMachine().status_line();
}

namespace fs = std::filesystem;

using nibblet::testing::read_bytes;
using nibblet::testing::write_bytes;

// getline drops the empty piece after a final line feed: "a\nb\n" gives two lines and "" gives
// none, so a trailing line feed never adds a row to the counts below.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Points TMPDIR at a fresh folder for each test.
class DebugFilesTest : public ::testing::Test {
 protected:
  // The caller's TMPDIR is saved before it is replaced so TearDown can put it back; the random
  // suffix keeps repeated or parallel runs out of each other's folders.
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("nibblet-debug-test-" + std::to_string(random()));
    fs::create_directories(dir_);
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  // Restores TMPDIR exactly as found, setting it again or unsetting it; the error_code overload
  // keeps a failed removal from throwing during teardown.
  void TearDown() override {
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The bad-input cases use this to show that nothing at all was written, not even a log line.
  bool no_files() const { return fs::is_empty(dir_); }

  fs::path dir_;
  std::optional<std::string> old_tmpdir_;
};

// The precise system time: time() may read a coarser clock that lags it by a few milliseconds.
uint64_t now_seconds() {
  // duration_cast truncates to whole seconds, so a stamp taken between a before and an after
  // reading must lie in [before, after].
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Not a fixture test, so it saves and restores TMPDIR itself; an empty TMPDIR is treated like an
// unset one and both give /tmp.
TEST(TempDir, IsTmpdirWhenSetAndNotEmptyElseTmp) {
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(platform::temp_dir(), fs::path("/some/where"));
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(platform::temp_dir(), fs::path("/tmp"));
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::temp_dir(), fs::path("/tmp"));
  if (saved) setenv("TMPDIR", saved->c_str(), 1);
}

TEST(UnixSeconds, IsTheSystemTimeInWholeSeconds) {
  const uint64_t before = now_seconds();
  // Besides being in range, the text must be digits only, with no leading zero.
  const std::string text = unix_seconds_text();
  const uint64_t after = now_seconds();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_NE(text.front(), '0');
  const uint64_t seconds = std::stoull(text);
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(DebugFilesTest, LogLinesAreTimeStampedAndAppended) {
  const uint64_t before = now_seconds();
  // Four calls make four lines: the text with a line feed becomes two, and only its first part is
  // stamped, so index 2 is left out of the stamp loop.
  append_debug_log("startup: first");
  append_debug_log("two\nlines");
  append_debug_log("");
  const uint64_t after = now_seconds();
  const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i : {0u, 1u, 3u}) {
    const auto close = lines[i].find("] ");
    ASSERT_EQ(lines[i].front(), '[');
    ASSERT_NE(close, std::string::npos);
    const uint64_t stamp = std::stoull(lines[i].substr(1, close - 1));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
  EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), "startup: first");
  EXPECT_EQ(lines[1].substr(lines[1].find("] ") + 2), "two");
  EXPECT_EQ(lines[2], "lines");  // a line feed in the text continues without a stamp
  // An empty text still gets its "[stamp] " prefix, with nothing after it.
  EXPECT_EQ(lines[3].substr(lines[3].find("] ")), "] ");
  EXPECT_EQ(read_bytes(dir_ / "nibblet_debug.log").back(), '\n');
}

// After the file is deleted, the next append creates it again, holding only the new line.
TEST_F(DebugFilesTest, ADeletedLogIsCreatedAgain) {
  append_debug_log("one");
  fs::remove(dir_ / "nibblet_debug.log");
  append_debug_log("two");
  const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] two"), std::string::npos);
}

// The append returns nothing, so the check is only that the missing folder is not created on the
// way.
TEST_F(DebugFilesTest, AMissingTempFolderLosesTheLineQuietly) {
  setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  append_debug_log("lost");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Thread t pads its lines with 100 + 500t copies of one letter (thread 7 writes 3600), so bytes
// from two lines mixed together would break a padding run or the line count.
TEST_F(DebugFilesTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string padding(static_cast<size_t>(100 + t * 500), static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) {
        append_debug_log("t" + std::to_string(t) + " " + std::to_string(i) + " " + padding);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    const std::string text = line.substr(line.find("] ") + 2);
    // The thread index is read as the single character after "t", which holds only while kThreads
    // is at most 10.
    const int t = text[1] - '0';
    const std::string padding(static_cast<size_t>(100 + t * 500), static_cast<char>('a' + t));
    ASSERT_EQ(text.substr(text.rfind(' ') + 1), padding);
    seen.insert(text.substr(0, text.rfind(' ')));
  }
  // 1600 distinct "tN i" prefixes show that no line was lost or written twice.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

TEST_F(DebugFilesTest, DumpWritesThePngAndTheStatusFile) {
  const uint64_t before = now_seconds();
  Result<std::string> path = debug_dump("data:image/png;base64,iVBORw0KGgo=", status_now());
  const uint64_t after = now_seconds();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), (dir_ / "nibblet_canvas.png").string());
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "\x89PNG\r\n\x1a\n");

  // The status file holds the status text given to the dump, a line feed, then the Unix seconds
  // with no line feed after them.
  const std::string status = read_bytes(dir_ / "nibblet_debug.txt");
  const auto feed = status.find('\n');
  ASSERT_NE(feed, std::string::npos);
  EXPECT_EQ(status.substr(0, feed), "state=none ms_since_input=0 listener_ok=true");
  EXPECT_EQ(status.rfind("state=", 0), 0u);
  EXPECT_NE(status.find(" ms_since_input="), std::string::npos);
  EXPECT_NE(status.substr(0, feed).find(" listener_ok="), std::string::npos);
  const std::string seconds = status.substr(feed + 1);
  ASSERT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << seconds;
  EXPECT_GE(std::stoull(seconds), before);
  EXPECT_LE(std::stoull(seconds), after);
  EXPECT_FALSE(fs::exists(dir_ / "nibblet_debug.log"));  // a dump does not log
}

TEST_F(DebugFilesTest, AnEmptyPayloadWritesAnEmptyPng) {
  Result<std::string> path = debug_dump("data:image/png;base64,", status_now());
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_TRUE(fs::exists(dir_ / "nibblet_canvas.png"));
  EXPECT_EQ(fs::file_size(dir_ / "nibblet_canvas.png"), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "nibblet_debug.txt"));
}

// Two lines after the second dump show that the status file is rewritten, not appended to.
TEST_F(DebugFilesTest, ASecondDumpReplacesBothFiles) {
  ASSERT_TRUE(debug_dump("data:image/png;base64,Zm9vYmFy", status_now()).ok());
  ASSERT_TRUE(debug_dump("data:image/png;base64,Zg==", status_now()).ok());
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "f");
  EXPECT_EQ(split_lines(read_bytes(dir_ / "nibblet_debug.txt")).size(), 2u);
}

// The prefix must match exactly: lower case, png only, base64 required. Decoder messages are
// compared word for word, and their offsets count from the start of the payload, so the line feed
// after "Zm9v" sits at offset 4. The last case puts kMaxDumpDataUrlBytes characters after the
// prefix, so the whole URL is longer than that limit by the length of the prefix.
TEST_F(DebugFilesTest, BadInputIsRejectedWithoutWritingAFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "bad data url"},
      {"data:image/png;base64", "bad data url"},
      {"DATA:IMAGE/PNG;BASE64,Zg==", "bad data url"},
      {"data:image/jpeg;base64,Zg==", "bad data url"},
      {"data:image/png,Zg==", "bad data url"},
      {"data:image/png;base64,Zg=", "Invalid padding"},
      {"data:image/png;base64,Zm9v\nZm9v", "Invalid symbol 10, offset 4."},
      {"data:image/png;base64,Zm9vY", "Invalid input length: 5"},
      {"data:image/png;base64,Zh==", "Invalid last symbol 104, offset 1."},
      {"data:image/png;base64," + std::string(kMaxDumpDataUrlBytes, 'A'), "data url too large"},
  };
  for (const auto& [data_url, message] : cases) {
    Result<std::string> path = debug_dump(data_url, status_now());
    ASSERT_FALSE(path.ok()) << data_url.substr(0, 40);
    EXPECT_EQ(path.error(), message);
    EXPECT_TRUE(no_files()) << data_url.substr(0, 40);
  }
}

// The missing folder is not created; the error is the system's text for ENOENT.
TEST_F(DebugFilesTest, AnUnwritableTempFolderRejectsWithTheSystemText) {
  setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  Result<std::string> path = debug_dump("data:image/png;base64,Zg==", status_now());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), std::generic_category().message(ENOENT));
}

// The PNG is written before the status file, so a directory at the status name fails with EISDIR
// after the new PNG is already in place.
TEST_F(DebugFilesTest, AFailedStatusFileKeepsTheNewPng) {
  fs::create_directory(dir_ / "nibblet_debug.txt");  // the status file's name is taken
  Result<std::string> path = debug_dump("data:image/png;base64,Zg==", status_now());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), std::generic_category().message(EISDIR));
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "f");
}

// A lone 0xE9 byte is not valid UTF-8. The returned path shows U+FFFD (EF BF BD) in its place,
// while the file itself is written in the folder with the original name.
TEST_F(DebugFilesTest, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
  const fs::path odd = dir_ / "caf\xE9";
  fs::create_directory(odd);
  setenv("TMPDIR", odd.c_str(), 1);
  Result<std::string> path = debug_dump("data:image/png;base64,", status_now());
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), dir_.string() + "/caf\xEF\xBF\xBD/nibblet_canvas.png");
  EXPECT_TRUE(fs::exists(odd / "nibblet_canvas.png"));
}

// ---- the temporary folder may be shared with other users: whatever is planted at the names of
// the debug files, nothing is written through a link, nothing blocks, and new files are private
// ----

const std::string kTinyPng = "data:image/png;base64,iVBORw0KGgo=";

// Runs `write` on another thread; a write that blocks fails the test instead of hanging it.
void returns_promptly(const std::function<void()>& write) {
  // launch::async forces a new thread, so the five-second wait bounds a write that never returns.
  auto writing = std::async(std::launch::async, write);
  if (writing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the write blocked";
    // _Exit skips destructors, including that of the future, which would wait for the blocked
    // thread and hang.
    std::_Exit(1);  // the blocked thread cannot be ended any other way
  }
}

// The three writers, each with the file it writes.
struct Writer {
  const char* file;
  std::function<bool()> write;  // true when it reports success
};

// The log entry always reports true, so callers check write() && file != log and require failure
// only from the dumps. Both dump entries make the same call; they differ only in which name gets
// the planted file.
const Writer kWriters[] = {
    {"nibblet_debug.log",
     [] {
       append_debug_log("a line");
       return true;  // the log reports nothing
     }},
    {"nibblet_canvas.png", [] { return debug_dump(kTinyPng, "state=none").ok(); }},
    {"nibblet_debug.txt", [] { return debug_dump(kTinyPng, "state=none").ok(); }},
};

// A symlink to "victim" is planted at each name in turn; the victim must keep its bytes and the
// link must still be there. The log append may fail quietly, while the dumps must report failure.
TEST_F(DebugFilesTest, ALinkPlantedAtANameIsNeverWrittenThrough) {
  for (const Writer& writer : kWriters) {
    const fs::path victim = dir_ / "victim";
    write_bytes(victim, "precious");
    fs::create_symlink(victim, dir_ / writer.file);
    returns_promptly([&] { EXPECT_FALSE(writer.write() && writer.file != kWriters[0].file); });
    EXPECT_EQ(read_bytes(victim), "precious") << writer.file;
    EXPECT_TRUE(fs::is_symlink(dir_ / writer.file)) << writer.file;
    fs::remove(dir_ / writer.file);
  }
}

// The reader is opened with O_NONBLOCK so that open does not wait for a writer; a read of 0 or -1
// afterwards shows that no byte reached the FIFO.
TEST_F(DebugFilesTest, AFifoAtANameNeverBlocks) {
  for (const Writer& writer : kWriters) {
    ASSERT_EQ(mkfifo((dir_ / writer.file).c_str(), 0600), 0);
    // A reader on the other end: without the check the write would land in it.
    const int reader = ::open((dir_ / writer.file).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    returns_promptly([&] { EXPECT_FALSE(writer.write() && writer.file != kWriters[0].file); });
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << writer.file << ": bytes went into the FIFO";
    ::close(reader);
    fs::remove(dir_ / writer.file);
  }
}

// What another user may plant at a name in a shared temporary folder, and the words of the
// refusal. The planted file, or the file it leads to, must keep its bytes.
struct Planted {
  const char* name;
  const char* why;
  // Rows with this flag run only when the effective user ID is 0, because giving a file to another
  // owner needs root.
  bool needs_root;
  // Answers the file that must stay as it is (none for a FIFO).
  std::function<fs::path(const fs::path& at)> plant;
};

// A file of ours beside `at`, which a link planted at `at` leads to.
fs::path our_file_beside(const fs::path& at) {
  // "target" is one of the names that the planted-file test removes after each row.
  const fs::path target = at.parent_path() / "target";
  write_bytes(target, "planted");
  return target;
}

// In this order the log's refusal changes from row to row, so each is told (a refusal the same as
// the last one is not told again).
const Planted kPlanted[] = {
    {"another user's file open to all", "not owned by this user", true,
     [](const fs::path& at) {
       write_bytes(at, "planted");
       fs::permissions(at, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                              fs::perms::others_exec));
       // Hands the file to another owner; this succeeds only as root, which needs_root guards.
       EXPECT_EQ(chown(at.c_str(), 65534, 65534), 0);
       return at;
     }},
    {"a FIFO that nobody reads", "not a regular file", false,
     [](const fs::path& at) {
       EXPECT_EQ(mkfifo(at.c_str(), 0600), 0);
       return fs::path();
     }},
    {"a hard link to a file of ours", "has other links", false,
     [](const fs::path& at) {
       const fs::path target = our_file_beside(at);
       fs::create_hard_link(target, at);
       return target;
     }},
    {"a symbolic link to a file of ours", "not a regular file", false,
     [](const fs::path& at) {
       const fs::path target = our_file_beside(at);
       fs::create_symlink(target, at);
       return target;
     }},
};

// Each planted kind is tried against each writer. The log gets two appends and must print "debug
// log refused: <why>: <path>" on standard error exactly once. A dump must return that refusal
// text, record it as a single "debug_dump: " log line and print nothing.
TEST_F(DebugFilesTest, AFilePlantedAtANameIsRefusedAndTheRefusalNamed) {
  for (const Planted& planted : kPlanted) {
    // The listed order changes the refusal from one row to the next, so skipping a row keeps
    // adjacent refusals different only while the skipped row is the first.
    if (planted.needs_root && geteuid() != 0) continue;  // only root can act as another user
    for (const Writer& writer : kWriters) {
      const fs::path at = dir_ / writer.file;
      // For a FIFO, kept is empty and the byte check below is skipped.
      const fs::path kept = planted.plant(at);
      const std::string refusal = std::string(planted.why) + ": " + at.string();
      const std::string row = std::string(planted.name) + " at " + writer.file;

      ::testing::internal::CaptureStderr();
      if (writer.file == kWriters[0].file) {
        append_debug_log("a line");
        append_debug_log("another line");
      } else {
        Result<std::string> dumped = debug_dump(kTinyPng, "state=none");
        ASSERT_FALSE(dumped.ok()) << row;
        EXPECT_EQ(dumped.error(), refusal) << row;
      }
      const std::string told = ::testing::internal::GetCapturedStderr();

      if (!kept.empty()) {
        EXPECT_EQ(read_bytes(kept), "planted") << row;
      }
      if (writer.file == kWriters[0].file) {
        // The log cannot hold its own refusal: the standard error stream says it, once.
        EXPECT_EQ(told, "debug log refused: " + refusal + "\n") << row;
      } else {
        const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
        ASSERT_EQ(lines.size(), 1u) << row;
        EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), "debug_dump: " + refusal) << row;
        EXPECT_EQ(told, "") << row;
      }
      // Removes every name, including "target", so the next row starts empty; a name that is not
      // there is not an error for fs::remove.
      for (const char* file :
           {"nibblet_debug.log", "nibblet_canvas.png", "nibblet_debug.txt", "target"}) {
        fs::remove(dir_ / file);
      }
    }
  }
}

// All three files are created fresh here and must carry owner read and write only, with no execute
// bit and no rights for group or others.
TEST_F(DebugFilesTest, NewFilesAreReadableByTheirOwnerOnly) {
  append_debug_log("a line");
  ASSERT_TRUE(debug_dump(kTinyPng, "state=none").ok());
  for (const Writer& writer : kWriters) {
    EXPECT_EQ(fs::status(dir_ / writer.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << writer.file;
  }
}

}  // namespace
}  // namespace nibblet
