#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/debug_log.h"
#include "commands/debug_dump.h"
#include "fakes/file_bytes.h"
#include "fresh_folder.h"
#include "platform/system_clock.h"
#include "platform/temp_dir.h"
#include "state_machine/state_machine.h"

namespace nibblet {
namespace {

// The status line of a machine that has seen nothing yet, as the dispatcher hands it in.
std::string status_now() {
  return StateMachine().status_line();
}

namespace fs = std::filesystem;

using nibblet::testing::read_bytes;

// Points TMP (which both temp-path functions consult first) at a fresh folder.
class WindowsDebugFilesTest : public testing::FreshFolderTest {
 protected:
  WindowsDebugFilesTest() : FreshFolderTest(L"nibblet-dbg-") {}

  void SetUp() override {
    FreshFolderTest::SetUp();
    DWORD length = GetEnvironmentVariableW(L"TMP", old_tmp_, MAX_PATH);
    had_tmp_ = length > 0 && length < MAX_PATH;
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", dir_.c_str()));
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", had_tmp_ ? old_tmp_ : nullptr);
    FreshFolderTest::TearDown();
  }

  wchar_t old_tmp_[MAX_PATH] = {};
  bool had_tmp_ = false;
};

TEST_F(WindowsDebugFilesTest, TempFolderIsTheOneTheSystemReports) {
  const fs::path reported = platform::temp_dir();
  // The system answers the folder with a final backslash.
  EXPECT_EQ(reported.native().back(), L'\\');
  EXPECT_EQ(reported.native(), dir_.native() + L"\\");
}

TEST(WindowsClock, UnixSecondsMatchTheCRuntime) {
  const auto before = static_cast<uint64_t>(std::time(nullptr));
  const std::optional<uint64_t> seconds = platform::unix_seconds_now();
  // time() may read a coarser clock than the precise one: allow it to lag by a second.
  const auto after = static_cast<uint64_t>(std::time(nullptr)) + 1;
  ASSERT_TRUE(seconds.has_value());
  EXPECT_GE(*seconds, before);
  EXPECT_LE(*seconds, after);
  const uint64_t text_seconds = std::stoull(unix_seconds_text());
  EXPECT_GE(text_seconds, *seconds);
  EXPECT_LE(text_seconds, *seconds + 1);
  EXPECT_GT(*seconds, 1'600'000'000u);  // after 2020: the epoch shift is right
}

TEST_F(WindowsDebugFilesTest, LogAppendsWhileAnotherHandleKeepsTheFileOpen) {
  append_debug_log("one");
  // A reader that allows others to read, write and delete, as a log viewer would.
  HANDLE reader = CreateFileW((dir_ / "nibblet_debug.log").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  append_debug_log("two \xE7\x8C\xAB");
  CloseHandle(reader);
  const std::string text = read_bytes(dir_ / "nibblet_debug.log");
  const std::string stamp = "[" + unix_seconds_text().substr(0, 5);
  EXPECT_EQ(text.rfind(stamp, 0), 0u) << text;
  EXPECT_NE(text.find("] one\n["), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 10), "] two \xE7\x8C\xAB\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);  // line feeds only
}

TEST_F(WindowsDebugFilesTest, DumpWritesBothFilesAndAnswersTheUtf8Path) {
  const uint64_t before = std::stoull(unix_seconds_text());
  Result<std::string> path = debug_dump("data:image/png;base64,Zm9v", status_now());
  const uint64_t after = std::stoull(unix_seconds_text());
  ASSERT_TRUE(path.ok()) << path.error();
  const std::u8string expected = (dir_ / "nibblet_canvas.png").u8string();
  EXPECT_EQ(path.value(), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(read_bytes(dir_ / "nibblet_canvas.png"), "foo");
  const std::string status = read_bytes(dir_ / "nibblet_debug.txt");
  EXPECT_EQ(status.rfind("state=", 0), 0u);
  // The stamp is taken during the call; a second may turn over meanwhile.
  const uint64_t stamp = std::stoull(status.substr(status.find('\n') + 1));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(WindowsDebugFilesTest, BadDumpWritesNothing) {
  EXPECT_EQ(debug_dump("data:image/png;base64,Zg=", status_now()).error(), "Invalid padding");
  EXPECT_EQ(debug_dump("data:image/gif;base64,Zg==", status_now()).error(), "bad data url");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace nibblet
