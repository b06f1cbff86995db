#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "framework/text_locale.h"

namespace {

// Whatever locale the environment names, the character type ends up UTF-8 and numbers keep the
// environment's form (here the POSIX one, with a decimal point).
class TextLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");
  }
};

TEST_P(TextLocale, CharacterTypeIsUtf8) {
  setenv("LC_ALL", GetParam(), 1);
  nibblet::framework::use_utf8_text_locale();
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

INSTANTIATE_TEST_SUITE_P(Environments, TextLocale,
                         ::testing::Values("C", "POSIX", "", "xx_XX.NOT-INSTALLED", "C.UTF-8"));

}  // namespace
