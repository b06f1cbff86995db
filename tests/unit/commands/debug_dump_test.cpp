#include "commands/debug_dump.h"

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
#include "fakes/debug_files_fixture.h"
#include "fakes/file_bytes.h"
#include "platform/temp_dir.h"
#include "state_machine/state_machine.h"

namespace nibblet {
namespace {

// The status line of a machine that has seen nothing yet, as the dispatcher hands it in.
std::string status_now() {
  return StateMachine().status_line();
}

namespace fs = std::filesystem;

using nibblet::testing::DebugFilesTest;
using nibblet::testing::mode_of;
using nibblet::testing::now_seconds;
using nibblet::testing::read_bytes;
using nibblet::testing::split_lines;
using nibblet::testing::write_bytes;

TEST_F(DebugFilesTest, DumpWritesThePngAndTheStatusFile) {
  const uint64_t before = now_seconds();
  Result<std::string> path = debug_dump("data:image/png;base64,iVBORw0KGgo=", status_now());
  const uint64_t after = now_seconds();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), (dir_ / "nibblet_canvas.png").string());
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "\x89PNG\r\n\x1a\n");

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

TEST_F(DebugFilesTest, ASecondDumpReplacesBothFiles) {
  ASSERT_TRUE(debug_dump("data:image/png;base64,Zm9vYmFy", status_now()).ok());
  ASSERT_TRUE(debug_dump("data:image/png;base64,Zg==", status_now()).ok());
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "f");
  EXPECT_EQ(split_lines(read_bytes(dir_ / "nibblet_debug.txt")).size(), 2u);
}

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

TEST_F(DebugFilesTest, AnUnwritableTempFolderRejectsWithTheSystemText) {
  setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  Result<std::string> path = debug_dump("data:image/png;base64,Zg==", status_now());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), std::generic_category().message(ENOENT));
}

TEST_F(DebugFilesTest, AFailedStatusFileKeepsTheNewPng) {
  fs::create_directory(dir_ / "nibblet_debug.txt");  // the status file's name is taken
  Result<std::string> path = debug_dump("data:image/png;base64,Zg==", status_now());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), std::generic_category().message(EISDIR));
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "f");
}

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
  auto writing = std::async(std::launch::async, write);
  if (writing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the write blocked";
    std::_Exit(1);  // the blocked thread cannot be ended any other way
  }
}

// The three writers, each with the file it writes.
struct Writer {
  const char* file;
  std::function<bool()> write;  // true when it reports success
};

const Writer kWriters[] = {
    {"nibblet_debug.log",
     [] {
       append_debug_log("a line");
       return true;  // the log reports nothing
     }},
    {"nibblet_canvas.png", [] { return debug_dump(kTinyPng, "state=none").ok(); }},
    {"nibblet_debug.txt", [] { return debug_dump(kTinyPng, "state=none").ok(); }},
};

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
  bool needs_root;
  // Answers the file that must stay as it is (none for a FIFO).
  std::function<fs::path(const fs::path& at)> plant;
};

// A file of ours beside `at`, which a link planted at `at` leads to.
fs::path our_file_beside(const fs::path& at) {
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

TEST_F(DebugFilesTest, AFilePlantedAtANameIsRefusedAndTheRefusalNamed) {
  for (const Planted& planted : kPlanted) {
    if (planted.needs_root && geteuid() != 0) continue;  // only root can act as another user
    for (const Writer& writer : kWriters) {
      const fs::path at = dir_ / writer.file;
      const fs::path kept = planted.plant(at);
      const std::string kept_mode = kept.empty() ? "" : mode_of(kept);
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
        EXPECT_EQ(mode_of(kept), kept_mode) << row;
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
      for (const char* file :
           {"nibblet_debug.log", "nibblet_canvas.png", "nibblet_debug.txt", "target"}) {
        fs::remove(dir_ / file);
      }
    }
  }
}

// An older version left its files readable by every local user: the next write makes them
// owner-only and keeps what the log held.
TEST_F(DebugFilesTest, OlderFilesOpenToOthersBecomeOwnerOnly) {
  for (const fs::perms open_to_others :
       {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::others_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all |
            fs::perms::others_read | fs::perms::others_write}) {
    for (const Writer& writer : kWriters) {
      const fs::path at = dir_ / writer.file;
      write_bytes(at, "older\n");
      fs::permissions(at, open_to_others);
      const std::string row = std::string(writer.file) + " left at " + mode_of(at);
      ASSERT_TRUE(writer.write()) << row;
      EXPECT_EQ(mode_of(at), "600") << row;
      if (writer.file == kWriters[0].file) {
        EXPECT_EQ(read_bytes(at).rfind("older\n[", 0), 0u) << "the log lost its older lines";
      }
      fs::remove(at);
    }
  }
}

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
