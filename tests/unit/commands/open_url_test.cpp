/*
 * Checks the link opener from outside. is_openable_link decides which strings count as http or
 * https links, and open_url refuses anything else with an error before starting a process. The
 * FakeOpener fixture puts a shell script named xdg-open first on PATH, and that script records
 * every argument it receives. This lets the tests see exactly what open_url hands the opener,
 * whether each child process gets reaped, and what error text comes back when the opener is
 * missing or the link holds a NUL.
 */
#include "commands/open_url.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_dirs.h"

namespace nibblet {
namespace {

TEST(OpenableLink, OnlyHttpAndHttpsAtTheVeryStart) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://", true},
      {"https://", true},
      {"https://example.com/a?b=c", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"hTtP://x", true},
      {"https:/", false},
      {"https:/x", false},
      {"http:/", false},
      {"http:", false},
      {"", false},
      {" https://example.com", false},
      {"file:///etc/passwd", false},
      {"mailto:a@b.c", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"httpx://example.com", false},
      {"\xC4\xB0ttp://example.com", false},
  };
  // On failure the link is printed in quotes so that leading spaces and the empty string stay
  // visible.
  for (const auto& c : cases) EXPECT_EQ(is_openable_link(c.url), c.accepted) << '"' << c.url << '"';
}

// A file: link must be refused with the fixed error text before any process starts.
TEST(OpenUrl, RejectsOtherSchemesWithoutStartingAnything) {
  auto status = open_url("file:///etc/passwd");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "只支持 http/https 链接");
}

// A stand-in xdg-open on PATH that writes each argument it receives, NUL-terminated, to a file.
class FakeOpener : public ::testing::Test {
 protected:
  // The order matters. The script is written, then made executable with owner_all so the child can
  // run it, then its folder is put in front of PATH so it is found before any system xdg-open. The
  // script writes to "$out.part" and then renames that to "$out", so received_arguments never
  // reads a half-written file.
  void SetUp() override {
    dir_ = testing::make_temp_dir();
    // An empty path means mkdtemp failed, and the assertion stops the test before anything writes
    // to a relative path.
    ASSERT_FALSE(dir_.empty());
    const std::filesystem::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$NIBBLET_TEST_ARGV_OUT\"\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // getenv returns null when PATH is unset. The saved value is then empty, and TearDown restores
    // that empty string.
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    // The script runs in a child process, so it learns where to write from this variable.
    setenv("NIBBLET_TEST_ARGV_OUT", (dir_ / "argv").c_str(), 1);
  }
  void TearDown() override {
    // PATH is restored so later tests find the real programs again. NIBBLET_TEST_ARGV_OUT stays
    // set.
    setenv("PATH", saved_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

  // The arguments the opener got, once it has written them.
  std::optional<std::vector<std::string>> received_arguments() {
    // Polls up to 500 times at 10 ms, about five seconds in all, because the opener runs in its
    // own process and can finish after open_url has returned.
    const auto file = dir_ / "argv";
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // nullopt means the opener did not write its file within the wait.
    if (!std::filesystem::exists(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    // Removing the file makes the next call wait for a fresh write instead of reading the previous
    // one.
    std::filesystem::remove(file);
    return arguments;
  }

  // True once no child of this process is left unreaped (the opener's reaper has collected it).
  static bool no_zombie_children() {
    // WNOWAIT only peeks, leaving any exited child for the code under test to reap. ECHILD means
    // this process has no child left at all. The check is retried for about five seconds.
    for (int i = 0; i < 500; ++i) {
      siginfo_t info{};
      if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path dir_;
  std::string saved_path_;
};

// Each link must arrive as exactly one argument equal to the whole link. The links hold quotes,
// tabs, line breaks, shell metacharacters, leading dashes, backslashes and non-ASCII text, so
// nothing may split, quote or interpret them.
TEST_F(FakeOpener, TheLinkReachesTheOpenerAsOneArgumentWhateverItHolds) {
  const std::string links[] = {
      "https://example.com/a?b=c&d=e",
      "HTTP://Example.com/Keeps/Capitals",
      "http://",
      "https://x.com/\"quoted\" 'single' spaces\tand tab",
      "https://x.com/;rm -rf ~;`id`;$(id);|cat /etc/passwd",
      "https://x.com/line\nbreak\r\nand more",
      "https://x.com/-n --help -e",
      "https://x.com/\\\\server\\share\\",
      "https://例子.测试/路径?q=团子",
  };
  for (const std::string& link : links) {
    ASSERT_TRUE(open_url(link).ok()) << link;
    auto arguments = received_arguments();
    ASSERT_TRUE(arguments.has_value()) << "the opener did not run for " << link;
    EXPECT_EQ(*arguments, std::vector<std::string>{link});
  }
  // After all nine openings no child may remain as a zombie.
  EXPECT_TRUE(no_zombie_children());
}

TEST_F(FakeOpener, AMissingOpenerIsReportedWithTheSystemText) {
  // PATH now holds only the fixture folder and the script is gone, so no xdg-open can be found.
  // The error is the fixed prefix followed by the system's text for ENOENT.
  setenv("PATH", dir_.string().c_str(), 1);
  std::filesystem::remove(dir_ / "xdg-open");
  auto status = open_url("https://example.com");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "打开链接失败: No such file or directory");
}

TEST_F(FakeOpener, ALinkWithANulIsRefusedRatherThanCut) {
  // The explicit length 19 keeps the NUL and "evil" in the string. A C-string constructor would
  // stop after the first 14 characters.
  auto status = open_url(std::string("https://a.com/\0evil", 19));
  ASSERT_FALSE(status.ok());
  // rfind at position 0 checks only that the error starts with the failure prefix, whatever text
  // follows it.
  EXPECT_EQ(status.error().rfind("打开链接失败: ", 0), 0u);
  // Waits 300 ms so that an opener started anyway would have had time to write its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "argv")) << "no opener may run";
}

}  // namespace
}  // namespace nibblet
