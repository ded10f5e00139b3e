// Collation keys: the key bytes and the order they give, against ICU's own
// Python binding for the same locales, and the kept locale of a null word.
#include "type/collate.h"

#include <algorithm>
#include <cstdio>

#include "strtest.h"

namespace {

class StringCollateTest : public StringFunctionTest {};

// Each byte becomes two lowercase hex digits, high nibble first, so byte 0x3a gives "3a"; this is
// the same text Python's bytes.hex() prints, which lets our keys be compared as strings with the
// script's output.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The sort key of every word (decoded with substitution) in the locale, as
// the outside binding gives it, in hex.
std::vector<std::string> OutsideKeys(const std::string& locale, const std::vector<std::string>& words) {
  // The words go on the command line as hex, so any byte, including ones that are not valid UTF-8,
  // survives the shell and argv; the script turns each one back into bytes before decoding, and
  // the locale is its first argument.
  std::string command = "/usr/bin/python3 -c \"import icu, sys\n"
                        "c = icu.Collator.createInstance(icu.Locale(sys.argv[1]))\n"
                        "for w in sys.argv[2:]: print(c.getSortKey(bytes.fromhex(w).decode('utf-8', 'replace')).hex())\" " +
                        locale;
  for (const std::string& w : words) command += " " + Hex(w);
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> keys;
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe)) keys.push_back(std::string(line, strcspn(line, "\n")));
  // A missing interpreter or ICU module gives a nonzero exit status and fails here; a failed popen
  // is reported as -1.
  EXPECT_EQ(pipe ? pclose(pipe) : -1, 0);
  return keys;
}

TEST_F(StringCollateTest, KeysAndOrderMatchIcu) {
  const std::vector<std::string> words = {
      "apple",  "Apple",       "zebra",        "\xC3\x84" "pfel", "\xC3\xB6l", "Ol",   "ol",
      "\xC3\xA5l", "al",       "chata",        "hrad",           "cena",      "\xC3\xB1u", "nube",
      "a\xFF" "b", "a-b",      "ab",           "\xC4\x8D" "aj",  "caj",       "10",   "9",
      "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
  };
  struct Language { const char* word; const char* locale; };
  for (Language l : {Language{"english", "en_US"}, {"german", "de_DE"}, {"swedish", "sv_SE"}, {"czech", "cs_CZ"},
                     {"spanish", "es_ES"}}) {
    std::vector<std::string> expected = OutsideKeys(l.locale, words);
    // Fewer keys than words means the script failed, and the indexing of expected below would run
    // past its end.
    ASSERT_EQ(expected.size(), words.size()) << l.locale;
    std::vector<std::pair<std::string, std::string>> ours;  // key, word
    for (size_t i = 0; i < words.size(); i++) {
      // The second argument is the language word, such as "german", not the locale code that the
      // script receives.
      String key = String_Collate::Collate(S(words[i]), S(l.word));
      ASSERT_FALSE(key.IsNull()) << words[i];
      EXPECT_EQ(key.Str()[key.Length() - 1], 0) << "a key ends with its zero byte";
      EXPECT_EQ(Hex(Text(key)), expected[i]) << l.locale << " " << words[i];
      ours.emplace_back(Text(key), words[i]);
    }
    // Keys compared bytewise order the words as the locale collates them.
    std::vector<std::pair<std::string, std::string>> theirs;
    for (size_t i = 0; i < words.size(); i++) theirs.emplace_back(expected[i], words[i]);
    // Pairs sort by key first and then by word, so words with equal keys fall in the same order in
    // both lists and only a real difference in order fails.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    for (size_t i = 0; i < words.size(); i++) EXPECT_EQ(ours[i].second, theirs[i].second) << l.locale << " #" << i;
  }
}

TEST_F(StringCollateTest, SwedishLettersFollowZ) {
  String z = String_Collate::Collate(S("zebra"), S("swedish"));
  String aa = String_Collate::Collate(S("\xC3\xA5l"), S("swedish"));
  // A negative Compare puts the first key first; German gives the opposite order for the same two
  // words.
  EXPECT_LT(z.Compare(aa), 0);
  String zde = String_Collate::Collate(S("zebra"), S("german"));
  String aade = String_Collate::Collate(S("\xC3\xA5l"), S("german"));
  EXPECT_GT(zde.Compare(aade), 0);
}

TEST_F(StringCollateTest, NullWordKeepsTheLastLocale) {
  String swedish = String_Collate::Collate(S("\xC3\xA5l"), S("swedish"));
  // A null word reuses the locale of the previous call, so the order of these calls matters: it
  // gives the Swedish key after the Swedish call and the German key after the German one.
  EXPECT_EQ(Text(String_Collate::Collate(S("\xC3\xA5l"), String())), Text(swedish));
  String german = String_Collate::Collate(S("\xC3\xA5l"), S("german"));
  EXPECT_NE(Text(german), Text(swedish));
  EXPECT_EQ(Text(String_Collate::Collate(S("\xC3\xA5l"), String())), Text(german));
}

TEST_F(StringCollateTest, EmptyAndOverlongTexts) {
  String empty = String_Collate::Collate(S(""), S("english"));
  // Empty text gives an empty key that is not null, and null text does not give null either.
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_FALSE(String_Collate::Collate(String(), S("english")).IsNull());
  // A key longer than 32,768 bytes gives null.
  EXPECT_FALSE(String_Collate::Collate(S(std::string(10000, 'a')), S("english")).IsNull());
  // Ten thousand letters stay under the limit; 32,768 letters are enough to push the key past it.
  EXPECT_TRUE(String_Collate::Collate(S(std::string(32768, 'a')), S("english")).IsNull());
}

}  // namespace
