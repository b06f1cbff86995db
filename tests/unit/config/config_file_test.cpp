/*
 * Tests where the configuration file is found, and how it is loaded and saved on disk. Each test
 * works in its own temporary folder. choose_config_path prefers a config.json beside the
 * executable, then the user config folder, then the working directory, and user_config_home picks
 * that folder from environment variables. Loading writes the defaults back when the file is
 * missing, empty or unusable, and keeps an unusable file's bytes as config.json.bak. Saving writes
 * the file form atomically enough that concurrent saves leave one whole record and no temporary
 * files.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakes/file_bytes.h"
#include "platform/config_home.h"
#include "platform/executable_path.h"

namespace nibblet {
namespace {

namespace fs = std::filesystem;

using nibblet::testing::read_bytes;

using nibblet::testing::write_bytes;

// Sets or unsets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is saved before the change so the destructor can put it back. A nullopt value
  // unsets the variable, while an empty string sets it to empty.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that did not exist before is removed again, not left empty.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

class ConfigFileTest : public ::testing::Test {
 protected:
  // A random suffix keeps separate runs from sharing a folder.
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("nibblet-config-test-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner full rights back first, so remove_all can enter and delete folders whose
    // permissions a test took away. Errors are ignored so cleanup never fails a test.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Sorted so comparisons do not depend on directory order. It lets tests prove that no .tmp or
  // .bak file was left behind.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// The exact bytes expected on disk whenever the defaults are written.
const std::string kDefaultsFile = app_config_to_file_text(default_app_config());

// ---- choosing the path ----

TEST_F(ConfigFileTest, AFileBesideTheExecutableWinsOverTheUserFolder) {
  write_bytes(dir_ / "config.json", "{}");
  // Only the config.json beside the executable has to exist, not the executable itself.
  EXPECT_EQ(choose_config_path(dir_ / "nibblet", dir_ / "appdata"), dir_ / "config.json");
}

TEST_F(ConfigFileTest, WithoutAFileBesideTheExecutableTheUserFolderIsUsed) {
  EXPECT_EQ(choose_config_path(dir_ / "nibblet", dir_ / "appdata"),
            dir_ / "appdata" / "Nibblet" / "config.json");
  // A failed executable lookup is treated like an executable with no config.json beside it.
  EXPECT_EQ(choose_config_path(Error{"no executable"}, dir_ / "appdata"),
            dir_ / "appdata" / "Nibblet" / "config.json");
  // A bare file name has no parent folder to look in.
  EXPECT_EQ(choose_config_path(fs::path("nibblet"), dir_), dir_ / "Nibblet" / "config.json");
  // An empty user folder leaves a path relative to the working directory.
  EXPECT_EQ(choose_config_path(dir_ / "nibblet", fs::path()), fs::path("Nibblet") / "config.json");
}

TEST_F(ConfigFileTest, WithNeitherTheWorkingDirectoryIsUsed) {
  // With no user folder at all, the path is the bare file name.
  EXPECT_EQ(choose_config_path(dir_ / "nibblet", std::nullopt), fs::path("config.json"));
  EXPECT_EQ(choose_config_path(Error{"no executable"}, std::nullopt), fs::path("config.json"));
}

TEST_F(ConfigFileTest, UserConfigHomeFollowsAppdataThenXdgThenHome) {
  {
    // APPDATA wins over XDG_CONFIG_HOME when both are set.
    ScopedEnv appdata("APPDATA", (dir_ / "roaming").string());
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "xdg").string());
    EXPECT_EQ(platform::user_config_home(), dir_ / "roaming");
  }
  {
    // A set but empty APPDATA does not fall through to the other variables; it gives an empty
    // path.
    ScopedEnv appdata("APPDATA", "");
    EXPECT_EQ(platform::user_config_home(), fs::path());
  }
  {
    ScopedEnv appdata("APPDATA", std::string("\xFF\xFE"));  // not Unicode: as if unset
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "xdg").string());
    EXPECT_EQ(platform::user_config_home(), dir_ / "xdg");
  }
  {
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/xdg");  // ignored: not absolute
    ScopedEnv home("HOME", dir_.string());
    // HOME is used with .config appended.
    EXPECT_EQ(platform::user_config_home(), dir_ / ".config");
  }
  {
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    // With none of the three set there is no user folder.
    EXPECT_EQ(platform::user_config_home(), std::nullopt);
  }
}

TEST_F(ConfigFileTest, ExecutablePathIsThisTestProgram) {
  Result<fs::path> exe = platform::executable_path();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_TRUE(exe.value().is_absolute());
  // Depends on the test binary's name containing nibblet_config_tests.
  EXPECT_NE(exe.value().filename().string().find("nibblet_config_tests"), std::string::npos);
}

TEST_F(ConfigFileTest, LoadConfigCreatesTheFileInTheUserFolder) {
  Result<fs::path> exe = platform::executable_path();
  ASSERT_TRUE(exe.ok());
  // A file beside the program would win over the user folder and break the expected path.
  if (fs::exists(exe.value().parent_path() / "config.json")) {
    GTEST_SKIP() << "a config.json lies beside the test program";
  }
  // Pointing APPDATA at the test folder makes the test folder the user folder.
  ScopedEnv appdata("APPDATA", dir_.string());
  LoadedConfig loaded = load_config();
  EXPECT_EQ(loaded.path, dir_ / "Nibblet" / "config.json");
  EXPECT_EQ(loaded.config, default_app_config());
  EXPECT_EQ(read_bytes(loaded.path), kDefaultsFile);
}

// ---- loading ----

TEST_F(ConfigFileTest, AMissingFileGivesTheDefaultsWrittenBack) {
  const fs::path path = dir_ / "sub" / "dir" / "config.json";
  // Missing parent folders are created, and only config.json is left in them.
  EXPECT_EQ(load_config_from(path), default_app_config());
  EXPECT_EQ(read_bytes(path), kDefaultsFile);
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFileTest, AValidFileIsReadAndLeftAsItIs) {
  const fs::path path = dir_ / "config.json";
  // Carriage returns, tabs, an unknown member and an integer scale are all accepted. The file is
  // not rewritten into the file form.
  const std::string text =
      "{\r\n\t\"pos_y\": 7, \"extra\": {\"a\": [1]},\r\n\t\"scale\": 1, \"model_id\": "
      "\"cat\"\r\n}\r\n";
  write_bytes(path, text);
  AppConfig expected;
  expected.pos_y = 7;
  expected.scale = 1.0;
  expected.model_id = "cat";
  EXPECT_EQ(load_config_from(path), expected);
  // The bytes on disk are unchanged.
  EXPECT_EQ(read_bytes(path), text);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"config.json"});
}

struct UnusableFile {
  const char* name;
  std::string content;
};

class UnusableFiles : public ConfigFileTest, public ::testing::WithParamInterface<UnusableFile> {};

// Any text the reader refuses gives the defaults, and the file is replaced by the defaults file.
// The refused bytes are kept unchanged in config.json.bak.
TEST_P(UnusableFiles, GiveTheDefaultsAndKeepTheOldBytesAsBak) {
  const fs::path path = dir_ / "config.json";
  write_bytes(path, GetParam().content);
  EXPECT_EQ(load_config_from(path), default_app_config());
  EXPECT_EQ(read_bytes(path), kDefaultsFile);
  EXPECT_EQ(read_bytes(dir_ / "config.json.bak"), GetParam().content);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"config.json", "config.json.bak"}));
}

// Covers encoding, syntax, depth, duplicate, range, type and top-level-shape failures.
INSTANTIATE_TEST_SUITE_P(
    Load, UnusableFiles,
    ::testing::Values(UnusableFile{"NotUtf8", "{\"model_id\": \"caf\xE9\"}"},
                      UnusableFile{"NotUtf8OutsideStrings", "{}\xFF"},
                      UnusableFile{"Truncated", R"({"idle_timeout_secs": 4, "anim_sp)"},
                      UnusableFile{"TenThousandDeep", "{\"x\": " + std::string(10000, '[') +
                                                          std::string(10000, ']') + "}"},
                      UnusableFile{"DuplicateKey", R"({"scale": 0.5, "scale": 0.5})"},
                      UnusableFile{"OutOfRange", R"({"pos_x": 99999999999})"},
                      UnusableFile{"WrongType", R"({"sound_enabled": "yes"})"},
                      UnusableFile{"NotAnObject", R"("config")"}),
    [](const ::testing::TestParamInfo<UnusableFile>& info) { return info.param.name; });

// An empty file is treated like a missing one: it is rewritten, but no backup is made.
TEST_F(ConfigFileTest, AnEmptyFileGivesTheDefaultsWithoutABak) {
  const fs::path path = dir_ / "config.json";
  write_bytes(path, "");
  EXPECT_EQ(load_config_from(path), default_app_config());
  EXPECT_EQ(read_bytes(path), kDefaultsFile);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"config.json"});
}

// An existing backup is overwritten, not kept beside the new one.
TEST_F(ConfigFileTest, AnOlderBakIsReplacedByTheNewestUnusableFile) {
  const fs::path path = dir_ / "config.json";
  write_bytes(dir_ / "config.json.bak", "old");
  write_bytes(path, "{broken");
  EXPECT_EQ(load_config_from(path), default_app_config());
  EXPECT_EQ(read_bytes(dir_ / "config.json.bak"), "{broken");
}

// ---- saving ----

TEST_F(ConfigFileTest, SaveWritesTheFileFormAndLeavesNoTemporaryFile) {
  const fs::path path = dir_ / "a" / "b" / "config.json";
  AppConfig config;
  config.usage_count = 12345;
  config.pos_x = 10;
  // The second save overwrites the first, and the folder check afterwards proves no temporary file
  // is left.
  ASSERT_TRUE(save_config(config, path).ok());
  EXPECT_EQ(read_bytes(path), app_config_to_file_text(config));
  config.usage_count = 1;
  ASSERT_TRUE(save_config(config, path).ok());
  EXPECT_EQ(read_bytes(path), app_config_to_file_text(config));
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFileTest, SaveToARelativePathUsesTheWorkingDirectory) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  Status saved = save_config(default_app_config(), "config.json");
  // The old directory is restored before the assertion, since a failing ASSERT would return early
  // and leave later tests in the wrong directory.
  fs::current_path(old_cwd);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(dir_ / "config.json"), kDefaultsFile);
}

TEST_F(ConfigFileTest, ATemporaryNameTakenByAFolderRewritesTheFileInPlace) {
  const fs::path path = dir_ / "config.json";
  write_bytes(path, "old content");
  // A folder occupies the name the save would use for its temporary file. The save must still
  // replace the contents and leave that folder alone.
  fs::create_directory(dir_ / "config.json.tmp");
  Status saved = save_config(default_app_config(), path);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(path), kDefaultsFile);
  EXPECT_TRUE(fs::is_directory(dir_ / "config.json.tmp"));
}

TEST_F(ConfigFileTest, SaveFailsWhenTheFolderCannotBeCreated) {
  // A regular file stands where the folder would have to be created.
  write_bytes(dir_ / "file", "x");
  Status saved = save_config(default_app_config(), dir_ / "file" / "config.json");
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().empty());
}

TEST_F(ConfigFileTest, SaveThroughASymlinkKeepsTheLink) {
  const fs::path target = dir_ / "real.json";
  const fs::path link = dir_ / "config.json";
  write_bytes(target, "{}");
  // The save must write through the link to the target, not replace the link with a plain file.
  fs::create_symlink(target, link);
  ASSERT_TRUE(save_config(default_app_config(), link).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(target), kDefaultsFile);
}

// Eight threads each save forty times to one path. The last save to land must be some thread's
// final one, whole and unmixed.
TEST_F(ConfigFileTest, ConcurrentSavesLeaveOneWholeRecord) {
  const fs::path path = dir_ / "config.json";
  constexpr int kThreads = 8;
  constexpr int kSavesEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      AppConfig config;
      // Texts of different lengths, so that mixed bytes could not go unnoticed.
      config.model_id = std::string(static_cast<size_t>(t * 37), 'a' + static_cast<char>(t));
      for (int i = 0; i < kSavesEach; ++i) {
        // Encodes the writer and the save number; for thread 3's last save this is 3039.
        config.usage_count = static_cast<uint64_t>(t * 1000 + i);
        EXPECT_TRUE(save_config(config, path).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Result<AppConfig> read = deserialize_app_config(read_bytes(path));
  ASSERT_TRUE(read.ok()) << read.error();
  // Dividing by 1000 recovers the writer, whose model text must then match the one that thread
  // wrote.
  const auto writer = static_cast<int>(read.value().usage_count / 1000);
  EXPECT_EQ(read.value().usage_count % 1000, static_cast<uint64_t>(kSavesEach - 1));
  EXPECT_EQ(read.value().model_id,
            std::string(static_cast<size_t>(writer * 37), 'a' + static_cast<char>(writer)));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace nibblet
