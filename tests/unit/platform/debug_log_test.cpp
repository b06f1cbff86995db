// The debug log's writer and what it stands on: the temporary folder and the time stamp.
#include "app/debug_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/debug_files_fixture.h"
#include "fakes/file_bytes.h"
#include "platform/temp_dir.h"

namespace nibblet {
namespace {

namespace fs = std::filesystem;

using nibblet::testing::DebugFilesTest;
using nibblet::testing::now_seconds;
using nibblet::testing::read_bytes;
using nibblet::testing::split_lines;

// temp_dir reads TMPDIR on every call: a non-empty value is used as it stands, and an empty or
// unset one gives /tmp. The caller's TMPDIR is restored at the end; when there was none, the
// unsetenv step already left it unset.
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
  // The stamp is read between two clock readings, so it must fall within them. Digits only and no
  // leading zero mean a plain decimal count without padding or sign.
  const uint64_t before = now_seconds();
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
  append_debug_log("startup: first");
  // The embedded line feed splits this entry into two file lines, and only the first is stamped.
  // So three calls give four lines, and the empty message still gets its stamp.
  append_debug_log("two\nlines");
  append_debug_log("");
  const uint64_t after = now_seconds();
  const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
  ASSERT_EQ(lines.size(), 4u);
  // Index 2 is the unstamped continuation, so only the other lines are parsed as "[seconds] text".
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
  EXPECT_EQ(lines[3].substr(lines[3].find("] ")), "] ");
  EXPECT_EQ(read_bytes(dir_ / "nibblet_debug.log").back(), '\n');
}

TEST_F(DebugFilesTest, ADeletedLogIsCreatedAgain) {
  append_debug_log("one");
  // The next line lands in a new file that holds only that line. So the writer opens the log by
  // name for each line instead of writing on into the removed file.
  fs::remove(dir_ / "nibblet_debug.log");
  append_debug_log("two");
  const std::vector<std::string> lines = split_lines(read_bytes(dir_ / "nibblet_debug.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] two"), std::string::npos);
}

TEST_F(DebugFilesTest, AMissingTempFolderLosesTheLineQuietly) {
  // The temporary folder does not exist: the append must return quietly without creating it.
  setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  append_debug_log("lost");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(DebugFilesTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread's padding has its own letter and length, from 100 to 3600 characters. A line
      // that is cut or mixed with another thread's shows up as wrong padding.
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
    const int t = text[1] - '0';
    const std::string padding(static_cast<size_t>(100 + t * 500), static_cast<char>('a' + t));
    ASSERT_EQ(text.substr(text.rfind(' ') + 1), padding);
    // Each "t i" prefix occurs once per run, so a set as large as the line count means no line was
    // lost or doubled.
    seen.insert(text.substr(0, text.rfind(' ')));
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

}  // namespace
}  // namespace nibblet
