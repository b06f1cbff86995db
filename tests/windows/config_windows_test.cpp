#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "fakes/file_bytes.h"
#include "fresh_folder.h"
#include "platform/config_home.h"
#include "platform/executable_path.h"

namespace nibblet {
namespace {

namespace fs = std::filesystem;

using nibblet::testing::read_bytes;

class WindowsConfigTest : public testing::FreshFolderTest {
 protected:
  WindowsConfigTest() : FreshFolderTest(L"nibblet-cfg-") {}
};

TEST_F(WindowsConfigTest, ExecutablePathNamesThisProgram) {
  Result<fs::path> exe = platform::executable_path();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_TRUE(exe.value().is_absolute());
  EXPECT_EQ(exe.value().filename(), fs::path(L"nibblet_windows_tests.exe"));
}

TEST_F(WindowsConfigTest, AppdataDecidesTheUserFolder) {
  wchar_t old[MAX_PATH] = {};
  const DWORD old_length = GetEnvironmentVariableW(L"APPDATA", old, MAX_PATH);

  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", dir_.c_str()));
  EXPECT_EQ(platform::user_config_home(), dir_);
  EXPECT_EQ(choose_config_path(dir_ / L"bin" / L"nibblet.exe", platform::user_config_home()),
            dir_ / L"Nibblet" / L"config.json");

  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L""));
  EXPECT_EQ(platform::user_config_home(), fs::path());

  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
  EXPECT_EQ(platform::user_config_home(), std::nullopt);

  SetEnvironmentVariableW(L"APPDATA", old_length > 0 && old_length < MAX_PATH ? old : nullptr);
}

TEST_F(WindowsConfigTest, AFileBesideTheExecutableIsChosen) {
  std::ofstream(dir_ / L"config.json") << "{}";
  EXPECT_EQ(choose_config_path(dir_ / L"nibblet.exe", std::nullopt), dir_ / L"config.json");
}

TEST_F(WindowsConfigTest, SavesReplaceTheFileWhole) {
  const fs::path path = dir_ / L"Nibblet" / L"config.json";
  AppConfig config;
  ASSERT_TRUE(save_config(config, path).ok());
  config.usage_count = 77;
  config.model_id = "\xE7\x8C\xAB";
  // A second save renames over an existing file, which Windows refuses unless asked to replace.
  Status saved = save_config(config, path);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(path), app_config_to_file_text(config));
  EXPECT_EQ(load_config_from(path), config);
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WindowsConfigTest, AnUnreadableFileIsKeptAsBak) {
  const fs::path path = dir_ / L"config.json";
  std::ofstream(path, std::ios::binary) << "{\"scale\": ";
  EXPECT_EQ(load_config_from(path), default_app_config());
  EXPECT_EQ(read_bytes(path), app_config_to_file_text(default_app_config()));
  EXPECT_EQ(read_bytes(dir_ / L"config.json.bak"), "{\"scale\": ");
}

TEST_F(WindowsConfigTest, ConcurrentSavesLeaveOneWholeRecord) {
  const fs::path path = dir_ / L"config.json";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      AppConfig config;
      config.model_id = std::string(static_cast<size_t>(t * 50), 'x');
      for (int i = 0; i < 20; ++i) {
        config.usage_count = static_cast<uint64_t>(i);
        EXPECT_TRUE(save_config(config, path).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Result<AppConfig> read = deserialize_app_config(read_bytes(path));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().usage_count, 19u);
}

}  // namespace
}  // namespace nibblet
