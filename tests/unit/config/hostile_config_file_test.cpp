// What may lie where config.json is expected, and saves where only the file is writable: the
// reader takes only a regular file of sane size, never blocks or crashes, keeps what it cannot use
// as .bak, brings ranged values into range, and no save writes through a link to anything but a
// regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "config/config_file.h"
#include "fakes/file_bytes.h"
#include "platform/guarded_files.h"

namespace nibblet {
namespace {

namespace fs = std::filesystem;
using nibblet::testing::read_bytes;
using nibblet::testing::write_bytes;

// The user and group id that a root run drops to in run_without_folder_access and gives the
// planted file to, so that the folder's permission bits apply to the child.
constexpr uid_t kNobody = 65534;
// Built once from the defaults, so that a rewritten config.json can be compared byte for byte with
// what a defaults save produces.
const std::string kDefaultsFile = app_config_to_file_text(default_app_config());

class HostileConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under /tmp itself, not this binary's private folder: the user nobody must reach it.
    std::string pattern = "/tmp/nibblet-hostile-XXXXXX";
    // mkdtemp replaces the XXXXXX in the string's own buffer, so after success pattern holds the
    // name of the folder it made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The owner keeps full access, while group and others get only search (exec): a
    // dropped-privilege child can reach files by path but cannot list or write the folder.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    path_ = dir_ / "config.json";
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner rights are added back first, because a test may have left the folder read-only and
    // remove_all could not then delete its entries; the error_code overloads keep cleanup from
    // throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Loads on another thread, so that a load that blocks fails the test instead of hanging it.
  AppConfig load_within_seconds(int seconds) {
    auto loading = std::async(std::launch::async, [this] { return load_config_from(path_); });
    // A read-side open of a FIFO that has no writer, and an endless read of /dev/zero, are the
    // loads this bound guards against.
    if (loading.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
      ADD_FAILURE() << "loading blocked";
      std::_Exit(1);  // the blocked thread cannot be ended any other way
    }
    // get rethrows any exception the load threw, so a loader that throws fails the test.
    return loading.get();
  }

  fs::path dir_;
  fs::path path_;
};

fs::path plant_fifo(const fs::path& at) {
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // mkfifo answers 0 on success.
  EXPECT_EQ(mkfifo(at.c_str(), 0600), 0);
  return at;
}

// A character device of our own (the null device's numbers) where we may make one; else the
// system's null device.
fs::path plant_device(const fs::path& at) {
  // Making a character device usually needs privilege; when mknod fails, nothing is made at `at`
  // and the caller links to /dev/null instead, so either way the test checks that a device behind
  // a link is left alone.
  if (mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return at;
  return "/dev/null";
}

bool is_char_device(const fs::path& path) {
  struct stat info {};
  // lstat does not follow links, so a symlink to a device answers false here; callers pass the
  // link's target, as the device check does with read_symlink.
  return lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// One row of the unreadable-entry table; name also becomes the gtest parameter name through the
// lambda at the instantiation.
struct HostileEntry {
  const char* name;
  // Puts something at config.json; answers what the .bak must be afterwards.
  std::function<void(const fs::path& dir, const fs::path& config)> plant;
  // Receives the path of config.json.bak and checks that the entry was moved there intact, and,
  // for links, that the target was neither replaced nor written.
  std::function<void(const fs::path& dir, const fs::path& bak)> check_kept;
};

class HostileEntries : public HostileConfigFile,
                       public ::testing::WithParamInterface<HostileEntry> {};

TEST_P(HostileEntries, AreUnreadableTheDefaultsTakeOverAndTheEntryIsKeptAsBak) {
  GetParam().plant(dir_, path_);
  EXPECT_EQ(load_within_seconds(10), default_app_config());
  // The hostile entry must not remain at config.json: a regular file now stands there, holding
  // exactly the defaults text.
  EXPECT_EQ(platform::entry_kind(path_), platform::EntryKind::kRegular);
  EXPECT_EQ(read_bytes(path_), kDefaultsFile);
  GetParam().check_kept(dir_, dir_ / "config.json.bak");
}

INSTANTIATE_TEST_SUITE_P(
    Load, HostileEntries,
    ::testing::Values(
        HostileEntry{"Folder",
                     [](const fs::path&, const fs::path& config) {
                       // A folder with content in it, so the check can tell that the whole folder
                       // was moved to .bak and not recreated empty.
                       fs::create_directory(config);
                       write_bytes(config / "inside", "x");
                     },
                     [](const fs::path&, const fs::path& bak) {
                       EXPECT_EQ(read_bytes(bak / "inside"), "x");
                     }},
        HostileEntry{"LinkToFifo",
                     [](const fs::path& dir, const fs::path& config) {
                       // The link's target is a FIFO with no writer; the check also confirms the
                       // FIFO still exists afterwards.
                       fs::create_symlink(plant_fifo(dir / "fifo"), config);
                     },
                     [](const fs::path& dir, const fs::path& bak) {
                       EXPECT_EQ(fs::read_symlink(bak), dir / "fifo");
                       EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
                     }},
        HostileEntry{"Fifo", [](const fs::path&, const fs::path& config) { plant_fifo(config); },
                     [](const fs::path&, const fs::path& bak) { EXPECT_TRUE(fs::is_fifo(bak)); }},
        HostileEntry{"LinkToDevZero",
                     [](const fs::path&, const fs::path& config) {
                       fs::create_symlink("/dev/zero", config);
                     },
                     [](const fs::path&, const fs::path& bak) {
                       EXPECT_EQ(fs::read_symlink(bak), "/dev/zero");
                       // /dev/zero itself must still be a character device after the load.
                       EXPECT_TRUE(is_char_device("/dev/zero"));
                     }},
        HostileEntry{"LinkToDeviceNode",
                     [](const fs::path& dir, const fs::path& config) {
                       fs::create_symlink(plant_device(dir / "device"), config);
                     },
                     [](const fs::path&, const fs::path& bak) {
                       // Still a device: nothing was written through the link.
                       EXPECT_TRUE(is_char_device(fs::read_symlink(bak)));
                     }},
        HostileEntry{"LargerThanTheLimit",
                     [](const fs::path&, const fs::path& config) {
                       // Valid JSON "{}" followed by kMaxConfigBytes spaces is two bytes over the
                       // limit, so its size alone must cause the refusal.
                       write_bytes(config, "{}" + std::string(kMaxConfigBytes, ' '));
                     },
                     [](const fs::path&, const fs::path& bak) {
                       // The .bak keeps all kMaxConfigBytes + 2 bytes, so the oversized file was
                       // moved, not truncated.
                       EXPECT_EQ(fs::file_size(bak), kMaxConfigBytes + 2);
                     }}),
    [](const ::testing::TestParamInfo<HostileEntry>& info) { return info.param.name; });

TEST_F(HostileConfigFile, AFileAtTheLimitIsStillRead) {
  std::string text = R"({"usage_count": 5})";
  // resize pads with spaces to exactly kMaxConfigBytes; together with LargerThanTheLimit this pins
  // the limit as inclusive.
  text.resize(kMaxConfigBytes, ' ');
  write_bytes(path_, text);
  EXPECT_EQ(load_config_from(path_).usage_count, 5u);
}

TEST_F(HostileConfigFile, SavesNeverWriteThroughALinkToAnythingButARegularFile) {
  // Made once before the loop, so the same device can be checked after all three saves.
  const fs::path device = plant_device(dir_ / "device");
  // Three targets, a FIFO, a character device (or /dev/null) and the test folder itself, and each
  // must make the save fail.
  for (const fs::path& target : {plant_fifo(dir_ / "fifo"), device, dir_}) {
    // remove deletes the previous pass's link itself, not its target; on the first pass nothing is
    // there and remove just returns false.
    fs::remove(path_);
    fs::create_symlink(target, path_);
    Status saved = save_config(default_app_config(), path_);
    EXPECT_FALSE(saved.ok()) << target;
    // The link is still in place after the failed save, so the save neither replaced nor removed
    // it.
    EXPECT_TRUE(fs::is_symlink(path_));
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(is_char_device(device));
}

TEST_F(HostileConfigFile, ALeftoverTemporaryFileIsRemovedAtStartAndNeverRead) {
  AppConfig saved;
  saved.usage_count = 10;
  write_bytes(path_, app_config_to_file_text(saved));
  AppConfig newer = saved;
  newer.usage_count = 11;
  // The leftover .tmp holds a newer usage_count (11 against 10); loading must still answer
  // config.json's 10 and delete the leftover.
  write_bytes(dir_ / "config.json.tmp", app_config_to_file_text(newer));
  EXPECT_EQ(load_config_from(path_), saved);
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(HostileConfigFile, ALinkPlantedAsTheTemporaryFileIsReplacedNotWrittenThrough) {
  write_bytes(dir_ / "victim", "precious");
  // A symlink at the temporary name that points at another file; a save that followed it would
  // overwrite victim.
  fs::create_symlink(dir_ / "victim", dir_ / "config.json.tmp");
  ASSERT_TRUE(save_config(default_app_config(), path_).ok());
  EXPECT_EQ(read_bytes(dir_ / "victim"), "precious");
  EXPECT_EQ(read_bytes(path_), kDefaultsFile);
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(HostileConfigFile, ASaveKeepsTheFilesMode) {
  write_bytes(path_, "{}");
  // Owner read and write plus group read; a save that created a fresh file would take its mode
  // from creation and the umask instead.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(save_config(default_app_config(), path_).ok());
  EXPECT_EQ(fs::status(path_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Expected scale, opacity and rest_interval after loading file; fields the file leaves out are
// expected at the values loading gives them.
struct RangeCase {
  const char* name;
  const char* file;
  double scale;
  double opacity;
  uint64_t rest_interval;
};

class OutOfRangeValues : public HostileConfigFile,
                         public ::testing::WithParamInterface<RangeCase> {};

TEST_P(OutOfRangeValues, AreBroughtIntoRangeOnReadAndWrittenBackByTheFirstSave) {
  write_bytes(path_, GetParam().file);
  const AppConfig loaded = load_config_from(path_);
  EXPECT_EQ(loaded.scale, GetParam().scale);
  EXPECT_EQ(loaded.opacity, GetParam().opacity);
  EXPECT_EQ(loaded.rest_interval, GetParam().rest_interval);
  EXPECT_EQ(read_bytes(path_), GetParam().file);  // loading writes nothing
  ASSERT_TRUE(save_config(loaded, path_).ok());
  // Saving the clamped values and reading them back changes nothing, so what loading produced is
  // already in range.
  EXPECT_EQ(load_config_from(path_), loaded);
  EXPECT_EQ(read_bytes(path_), app_config_to_file_text(loaded));
}

INSTANTIATE_TEST_SUITE_P(
    Load, OutOfRangeValues,
    ::testing::Values(RangeCase{"Scale100", R"({"scale": 100})", 2.0, 1.0, 1000},
                      RangeCase{"Scale1e300", R"({"scale": 1e300})", 2.0, 1.0, 1000},
                      RangeCase{"ScaleNegative", R"({"scale": -5})", 0.3, 1.0, 1000},
                      RangeCase{"ScaleZero", R"({"scale": 0})", 0.3, 1.0, 1000},
                      RangeCase{"OpacityNegative", R"({"opacity": -3})", 0.65, 0.2, 1000},
                      RangeCase{"RestIntervalZero", R"({"rest_interval": 0})", 0.65, 1.0, 1000},
                      RangeCase{"RestIntervalHuge", R"({"rest_interval": 99999})", 0.65, 1.0, 5000},
                      RangeCase{"InRangeKept", R"({"scale": 1.25, "opacity": 0.5,
                                "rest_interval": 1234})",
                                1.25, 0.5, 1234}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// ---- a writable file in a folder that is not writable (beside an installed program) ----

// Runs `body` in a child process that cannot write into `folder` (as the user nobody when the
// tests run as root, which writes anywhere); answers the child's exit code.
int run_without_folder_access(const fs::path& folder, const fs::path& file,
                              const std::function<int()>& body) {
  // Root ignores permission bits, so removing write access alone would not stop it; as root, the
  // child becomes nobody instead.
  const bool root = geteuid() == 0;
  if (root) {
    // As root the folder gets mode 0755 and stays root's, so nobody may enter and read it but not
    // create or rename entries there.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    if (fs::exists(file)) {
      // The file is handed to nobody so that the dropped child can still open it for writing: a
      // writable file in a folder it cannot write.
      EXPECT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
  } else {
    // Without root, the owner's own write bit is removed, leaving 0500.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  // The child only runs body and leaves through _exit, so gtest's teardown and atexit handlers do
  // not run a second time in the forked copy.
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, since once the user is nobody setgid is no longer
    // permitted; exit code 100 marks a failed drop.
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Owner access is restored so TearDown can delete the folder; in the root case TearDown's added
  // owner_all is enough.
  if (!root) fs::permissions(folder, fs::perms::owner_all);
  // A child ended by a signal answers -1, which no test accepts.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UnwritableFolder : public HostileConfigFile {
 protected:
  void SetUp() override {
    HostileConfigFile::SetUp();
    // The config sits in a subfolder, so only that subfolder becomes unwritable; dir_ stays
    // writable for the hard link and the log folder.
    folder_ = dir_ / "installed";
    fs::create_directory(folder_);
    path_ = folder_ / "config.json";
    // The log goes to a folder the child may write.
    log_dir_ = dir_ / "tmp";
    fs::create_directory(log_dir_);
    // perms::all (0777), so the child may create the log even when it runs as nobody.
    fs::permissions(log_dir_, fs::perms::all);
    const char* tmpdir = std::getenv("TMPDIR");
    old_tmpdir_ = tmpdir ? tmpdir : "/tmp";
    // TMPDIR is pointed at log_dir_ so the log lands where count_log reads it; TearDown restores
    // the old value, using /tmp when it was unset.
    setenv("TMPDIR", log_dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    HostileConfigFile::TearDown();
  }

  int count_log(const std::string& needle) {
    std::string log;
    if (fs::exists(log_dir_ / "nibblet_debug.log"))
      log = read_bytes(log_dir_ / "nibblet_debug.log");
    int count = 0;
    // Searching again from at + 1 also counts overlapping matches; a missing log counts zero.
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }

  fs::path folder_;
  fs::path log_dir_;
  std::string old_tmpdir_;
};

TEST_F(UnwritableFolder, SavesRewriteTheFileInPlaceKeepingModeAndLinksAndSaySoOnce) {
  write_bytes(path_, "{}");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  const fs::path hard_link = dir_ / "hard-link.json";
  // The hard link shares the file's inode, so seeing the new content through it proves the file
  // was rewritten in place and not replaced.
  fs::create_hard_link(path_, hard_link);
  AppConfig config;
  const int code = run_without_folder_access(folder_, path_, [&] {
    // Three saves, so count_log can show that the in-place notice is logged once and not once per
    // save.
    for (uint64_t count = 1; count <= 3; ++count) {
      config.usage_count = count;
      if (!save_config(config, path_).ok()) return 1;
    }
    return 0;
  });
  ASSERT_EQ(code, 0);
  // fork gave the child its own copy of config, so the parent's copy never changed; its last value
  // is set here to match.
  config.usage_count = 3;  // the child's last save
  EXPECT_EQ(read_bytes(path_), app_config_to_file_text(config));
  EXPECT_EQ(read_bytes(hard_link), app_config_to_file_text(config));
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(count_log("rewriting the file in place"), 1);
  EXPECT_FALSE(fs::exists(folder_ / "config.json.tmp"));
}

TEST_F(UnwritableFolder, AnUnusableFileThereIsReplacedByTheDefaults) {
  // Truncated JSON that cannot be used; in a folder where nothing can be renamed, the defaults
  // must overwrite the file in place.
  write_bytes(path_, "{\"scale\": ");
  const int code = run_without_folder_access(
      folder_, path_, [&] { return load_config_from(path_) == default_app_config() ? 0 : 1; });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(read_bytes(path_), kDefaultsFile);
}

TEST_F(UnwritableFolder, AReadOnlyFileThereFailsAndStaysAsItWas) {
  write_bytes(path_, "old content");
  // Read-only for everyone, so even nobody, who owns the file in the root case, cannot write it.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const int code = run_without_folder_access(
      folder_, path_, [&] { return save_config(default_app_config(), path_).ok() ? 1 : 0; });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_bytes(path_), "old content");
}

}  // namespace
}  // namespace nibblet
