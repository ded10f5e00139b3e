// Locales: the word table, the process locale switch with its UTF-8 variant,
// the cached Qt locale and the two built-ins.
#include "platform/locales.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <string>

#include "support/pools.h"

namespace {

class LocalesTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Locales_Initialize();
  }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    FrameTest::TearDown();
  }
  static std::string Process() { return setlocale(LC_ALL, nullptr); }
};

TEST(LocalesTranslate, EveryRuleOfTheTable) {
  struct Case {
    const char* word;
    const char* name;
  };
  const Case cases[] = {
      {"", "en_US"},           {"x", "en_US"},         {"English", "en_US"},   {"1", "en_US"},
      {"arabic", "ar_EG"},     {"bulgarian", "bg_BG"}, {"chinese", "zh_CN"},   {"croatian", "hr_HR"},
      {"czech", "cs_CZ"},      {"cs", "cs_CZ"},        {"danish", "da_DK"},    {"dutch", "nl_NL"},
      {"deutsch", "de_DE"},    {"de", "de_DE"},        {"english", "en_US"},   {"en", "en_US"},
      {"e", "en_US"},          {"el", "el_GR"},        {"estonian", "et_EE"},  {"et", "et_EE"},
      {"ext", "et_EE"},        {"es", "es_ES"},        {"finnish", "fi_FI"},   {"french", "fr_FR"},
      {"german", "de_DE"},     {"greek", "el_GR"},     {"hungarian", "hu_HU"}, {"hrvatski", "hr_HR"},
      {"hebrew", "he_IL"},     {"italian", "it_IT"},   {"icelandic", "is_IS"}, {"japanese", "ja_JP"},
      {"korean", "ko_KR"},     {"latvian", "lv_LV"},   {"lv", "lv_LV"},        {"lithuanian", "lt_LT"},
      {"nl", "nl_NL"},         {"norwegian", "no_NO"}, {"polish", "pl_PL"},    {"pl", "pl_PL"},
      {"portuguese", "pt_PT"}, {"russian", "ru_RU"},   {"romanian", "ro_RO"},  {"spanish", "es_ES"},
      {"swedish", "sv_SE"},    {"sv", "sv_SE"},        {"serbian", "sr_YU"},   {"sr", "sr_YU"},
      {"slovenian", "sl_SI"},  {"slovak", "sk_SK"},    {"sl", "sl_SI"},        {"sk", "sk_SK"},
      {"slo", "sk_SK"},        {"slove", "sl_SI"},     {"s", "sk_SK"},         {"thai", "th_TH"},
      {"turkish", "tr_TR"},    {"ukrainian", "uk_UA"}, {"zh", "zh_CN"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Locales_Translate(c.word), c.name) << c.word;
  EXPECT_STREQ(Locales_Translate(nullptr), "");
}

TEST_F(LocalesTest, SetSwitchesOnlyWhenTheNameChanges) {
  Locales_Set("deutsch");
  EXPECT_EQ(Process(), "de_DE.UTF-8");
  EXPECT_STREQ(Locales_Current(), "de_DE");
  // The same name again does not call setlocale: a change made behind its back stays.
  setlocale(LC_ALL, "C");
  Locales_Set("german");
  EXPECT_EQ(Process(), "C");
  Locales_Set("fr");
  EXPECT_EQ(Process(), "fr_FR.UTF-8");
}

TEST_F(LocalesTest, WideConversionsNeverRunInAnEightBitCodeSet) {
  Locales_Set("cs");
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  EXPECT_STREQ(nl_langinfo(RADIXCHAR), ",");
}

TEST_F(LocalesTest, MissingLocaleIsRecordedButLeavesTheProcessLocale) {
  Locales_Set("de");
  Locales_Set("serbian");
  EXPECT_EQ(Process(), "de_DE.UTF-8");
  EXPECT_STREQ(Locales_Current(), "sr_YU");
}

TEST_F(LocalesTest, NullWordTakesTheEnvironment) {
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  Locales_Set("de");
  Locales_Set(nullptr);
  EXPECT_EQ(Process(), "it_IT.UTF-8");
  EXPECT_STREQ(Locales_Current(), "");
  unsetenv("LC_ALL");
}

TEST_F(LocalesTest, LanguageIsTheNameTakenAtStart) {
  setenv("LC_ALL", "fi_FI.UTF-8", 1);
  Locales_Initialize();
  unsetenv("LC_ALL");
  Locales_Set("de");
  EXPECT_EQ(std::string(Locales_Language(0).Str()), "fi_FI.UTF-8");
  EXPECT_EQ(Locales_Current(), std::string("de_DE"));
}

TEST_F(LocalesTest, QtLocaleFollowsTheWord) {
  EXPECT_EQ(Locale_Qt("en").decimalPoint(), ".");
  EXPECT_EQ(Locale_Qt("english").name(), "en_US");
  EXPECT_EQ(Locale_Qt("de").decimalPoint(), ",");
  EXPECT_EQ(Locale_Qt("de").groupSeparator(), ".");
  EXPECT_EQ(Locale_Qt("fr").name(), "fr_FR");
  EXPECT_EQ(Locale_Qt(nullptr), QLocale());
}

TEST_F(LocalesTest, ListSeparator) {
  struct Case {
    const char* word;
    const char* separator;
  };
  const Case cases[] = {{"cs", ";"}, {"c", ";"}, {"de", ","}, {"", ","}, {"Cs", ","}};
  for (const Case& c : cases)
    EXPECT_STREQ(Locales_ListSeparator(String(c.word)).Str(), c.separator) << c.word;
  EXPECT_STREQ(Locales_ListSeparator(String()).Str(), ",");
}

}  // namespace
