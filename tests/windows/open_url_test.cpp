// Link opening on Windows: the command line handed to CreateProcessW gives every argument back
// unchanged, and a started process really receives them.
#include "commands/open_url.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/open_url_process.h"

namespace {

using nibblet::platform::build_command_line;
using nibblet::platform::quote_command_line_argument;
using nibblet::platform::start_process_detached;

std::vector<std::wstring> parse_command_line(const std::wstring& line) {
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(parsed[i]);
  LocalFree(parsed);
  return arguments;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

TEST(CommandLineQuoting, QuotesOnlyWhatNeedsIt) {
  const struct {
    const wchar_t* argument;
    const wchar_t* quoted;
  } cases[] = {
      {L"https://example.com/a?b=c", L"https://example.com/a?b=c"},
      {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"a\\b c", L"\"a\\b c\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a\\\\", L"a\\\\"},
      {L"\\\\server\\share", L"\\\\server\\share"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_command_line_argument(c.argument), c.quoted) << utf8(c.argument);
  }
}

TEST(CommandLineQuoting, EveryArgumentComesBackUnchanged) {
  const std::vector<std::wstring> links = {
      L"https://example.com/a?b=c&d=e",
      L"https://x.com/\"quoted\" and spaces",
      L"https://x.com/\" \"injected\" \"",
      L"https://x.com/trailing backslash\\",
      L"https://x.com/\\\"\\\\\"",
      L"https://x.com/tab\there",
      L"https://x.com/;&|^<>%PATH%",
      L"https://例子.测试/路径?q=团子",
      L"-n",
      L"",
  };
  for (const std::wstring& link : links) {
    const std::vector<std::wstring> arguments = {L"rundll32.exe", L"url.dll,FileProtocolHandler",
                                                 link};
    EXPECT_EQ(parse_command_line(build_command_line(arguments)), arguments) << utf8(link);
  }
}

// The child half of the start test: writes the arguments it was started with, one per line.
TEST(OpenUrlChild, WritesItsArguments) {
  const char* out = std::getenv("NIBBLET_OPEN_URL_CHILD_OUT");
  if (!out) GTEST_SKIP() << "only run as the child of ProcessStart";
  std::vector<std::wstring> arguments = parse_command_line(GetCommandLineW());
  std::ofstream file(std::string(out) + ".part", std::ios::binary);
  for (size_t i = 2; i < arguments.size(); ++i) file << utf8(arguments[i]) << '\0';
  file.close();
  std::filesystem::rename(std::string(out) + ".part", out);
}

TEST(ProcessStart, AStartedProcessGetsTheArgumentExactly) {
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("nibblet-open-url-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove(out);

  const std::wstring link = L"https://x.com/\"a b\" c\\\" --gtest_filter=* d\\";
  SetEnvironmentVariableW(L"NIBBLET_OPEN_URL_CHILD_OUT", out.wstring().c_str());
  auto status = start_process_detached(exe, {exe, L"--gtest_filter=OpenUrlChild.*", link});
  SetEnvironmentVariableW(L"NIBBLET_OPEN_URL_CHILD_OUT", nullptr);
  ASSERT_TRUE(status.ok()) << status.error();

  for (int i = 0; i < 600 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(out)) << "the child did not run";
  std::ifstream file(out, std::ios::binary);
  std::vector<std::string> received;
  std::string argument;
  while (std::getline(file, argument, '\0')) received.push_back(argument);
  file.close();
  std::filesystem::remove(out);
  EXPECT_EQ(received, std::vector<std::string>{utf8(link)});
}

TEST(ProcessStart, AMissingProgramGivesTheSystemText) {
  auto status = start_process_detached(L"C:\\no\\such\\program.exe", {L"program.exe"});
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find(" (os error "), std::string::npos) << status.error();
  EXPECT_GT(status.error().find(" (os error "), 0u) << "the system message comes first";
}

TEST(OpenUrlCommand, RefusesOtherSchemesAndNulsWithoutStartingAnything) {
  auto status = nibblet::open_url("file:///C:/Windows/win.ini");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "只支持 http/https 链接");

  status = nibblet::open_url(std::string("https://a.com/\0x", 16));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("打开链接失败: ", 0), 0u) << status.error();
}

}  // namespace
