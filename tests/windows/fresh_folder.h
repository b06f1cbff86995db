// A fixture with a fresh folder of its own under the system's temporary folder, named with a
// character outside the ANSI code page so that every path goes through the wide-character APIs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nibblet::testing {

class FreshFolderTest : public ::testing::Test {
 protected:
  explicit FreshFolderTest(const wchar_t* prefix) : prefix_(prefix) {}

  void SetUp() override {
    wchar_t base[MAX_PATH + 2];
    ASSERT_NE(GetTempPathW(MAX_PATH + 2, base), 0u);
    dir_ = std::filesystem::path(base) / (prefix_ + std::to_wstring(GetTickCount64()) + L"-\u732b");
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;

 private:
  std::wstring prefix_;
};

}  // namespace nibblet::testing
