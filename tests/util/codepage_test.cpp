// Code pages: UTF-8 encoding and decoding, the character model of lengths and
// positions, and the system-encoding conversions with their warnings.
#include "util/codepage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/locales.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "util/setup.h"

namespace {

// CodePage_WideCharToUtf8Char writes into buffer and returns the byte past the last one written; a
// value it cannot encode writes nothing, so the result is empty.
std::string Encode(wchar_t c) {
  char buffer[8];
  char* end = CodePage_WideCharToUtf8Char(c, buffer);
  return std::string(buffer, end - buffer);
}

TEST(CodePage, EncodingOfEveryLength) {
  struct Case {
    uint32_t c;
    std::string bytes;
  };
  // Each sequence length is checked at its lowest and highest value; 2097151 is the largest value
  // four bytes hold here, and anything above it, up to 0xFFFFFFFF, gives no bytes.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {233, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {8364, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {2097151, "\xF7\xBF\xBF\xBF"},
      {2097152, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode((wchar_t)c.c), c.bytes) << c.c;
}

TEST(CodePage, DecodingConsumesWhatItReads) {
  struct Case {
    std::string bytes;
    uint32_t value;
    int consumed;
  };
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 233, 2},
      {"\xE2\x82\xAC", 8364, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC3\x41", 0xFFFFFFFFu, 2},  // not a continuation byte: consumed too
      {"\x80", 0xFFFFFFFFu, 1},      // stray continuation byte
      {"\xF8\x80", 0xFFFFFFFFu, 1},  // lead byte above F7
      {"\xE2\x82", 0xFFFFFFFFu, 2},  // runs out
      {"\xC3", 0xFFFFFFFFu, 1},
  };
  // The reader advances p past what it consumed and returns 0xFFFFFFFF for any invalid or
  // truncated sequence, so each case checks both the value and how far p moved.
  for (const Case& c : cases) {
    const char* p = c.bytes.data();
    wchar_t value = CodePage_Utf8ToWideChar(p, c.bytes.data() + c.bytes.size());
    EXPECT_EQ((uint32_t)value, c.value) << c.bytes;
    EXPECT_EQ(p - c.bytes.data(), c.consumed) << c.bytes;
  }
}

TEST(CodePage, RoundTripOfEveryEncodableRange) {
  // 0xD800, a UTF-16 surrogate value, still encodes and decodes like any other value here.
  for (uint32_t c : {0u, 1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xFFFFu, 0x10000u, 0x10FFFFu, 2097151u}) {
    std::string bytes = Encode((wchar_t)c);
    const char* p = bytes.data();
    EXPECT_EQ((uint32_t)CodePage_Utf8ToWideChar(p, bytes.data() + bytes.size()), c);
    EXPECT_EQ(p, bytes.data() + bytes.size());
  }
}

TEST(CodePage, WideStrSkipsInvalidSequences) {
  std::string bytes =
      "a\xC3\xA9\xFF"
      "b\xE2\x82";
  wchar_t buffer[16];
  // Undecodable input is dropped rather than stored as a marker: the lone 0xFF and the truncated
  // euro sign at the end vanish, leaving 3 characters.
  wchar_t* end = CodePage_Utf8ToWideStr(bytes.data(), (int)bytes.size(), buffer);
  ASSERT_EQ(end - buffer, 3);
  EXPECT_EQ(buffer[0], L'a');
  EXPECT_EQ(buffer[1], (wchar_t)233);
  EXPECT_EQ(buffer[2], L'b');

  char out[32];
  char* o = out;
  // o is taken by reference and ends one past the last byte written.
  CodePage_WideStrToUtf8(buffer, 3, o);
  EXPECT_EQ(std::string(out, o - out),
            "a\xC3\xA9"
            "b");
}

TEST(CodePage, CharacterModel) {
  struct Case {
    std::string bytes;
    int length;
  };
  // A truncated sequence still counts as one character, as in "a\xC3" and "\xE2\x82".
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},
      {"\xE2\x82\xAC", 1},
      {"\xF0\x9F\x98\x80", 4},  // a 4-byte sequence counts as 4
      {"\xC3\x41", 1},          // the lead byte takes the next byte whatever it is
      {"\x80\x80", 2},
      {"a\xC3", 2},
      {"\xE2\x82", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CodePage_Utf8Length(c.bytes.data(), (int)c.bytes.size()), c.length) << c.bytes;
}

TEST(CodePage, ByteLengthOfCharacters) {
  const char* text = "a\xC3\xA9\xE2\x82\xAC";  // a, é, €: 6 bytes
  struct Case {
    int n;
    int limit;
    int bytes;
  };
  // n counts characters and limit counts bytes; the result stops at whichever is reached first,
  // even inside a character: {3, 4, 4} stops after the first byte of the euro sign (1 + 2 + 1 =
  // 4), while {2, 6, 3} is a plus é.
  const Case cases[] = {{0, 6, 0}, {2, 0, 0}, {1, 6, 1}, {2, 6, 3},
                        {3, 6, 6}, {5, 3, 3}, {3, 4, 4}, {9, 6, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(CodePage_ByteLength(text, c.n, c.limit), c.bytes) << c.n << " " << c.limit;
}

class SystemEncodingTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    Setup::SetWorkingDirectory(Dir());
    Locales_Initialize();
  }
  // Resets LC_ALL and the C library locale so the next test does not inherit this test's encoding.
  void TearDown() override {
    unsetenv("LC_ALL");
    setlocale(LC_ALL, "C");
    TempDirTest::TearDown();
  }
  // The process takes the environment's locale whenever it converts.
  void Environment(const char* name) {
    setenv("LC_ALL", name, 1);
    Locales_Initialize();
  }
};

TEST_F(SystemEncodingTest, Utf8SystemRoundTrip) {
  Environment("de_DE.UTF-8");
  const std::wstring text = L"Grüße €";
  StdString bytes = CodePage_WideToSystemStr(text.data(), (int)text.size());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  wchar_t buffer[16];
  int n = CodePage_SystemToWideStr(bytes.data(), (int)bytes.size(), buffer);
  EXPECT_EQ(std::wstring(buffer, n), text);
  // A conversion without loss writes no warning, so the log file is never created.
  EXPECT_FALSE(FileExists(PathOf("warnings.log")));
}

TEST_F(SystemEncodingTest, EightBitSystemSkipsWhatItCannotEncode) {
  Environment("de_DE.ISO-8859-1");
  const std::wstring text = L"ü€x€";
  StdString bytes = CodePage_WideToSystemStr(text.data(), (int)text.size());
  // ISO-8859-1 has ü as the single byte 0xFC but no euro sign, so both euro signs are dropped, x
  // is kept, and the warning counts the 2 dropped characters.
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), "\xFCx");
  EXPECT_NE(
      ReadFileText(PathOf("warnings.log")).find(": Conversion to system encoding failed on 2 characters\n"),
      std::string::npos);
}

TEST_F(SystemEncodingTest, InvalidSystemBytesAreAWarning) {
  Environment("de_DE.UTF-8");
  wchar_t buffer[8];
  // One invalid byte fails the whole conversion: the call returns 0 characters rather than the
  // "ab" before it.
  EXPECT_EQ(CodePage_SystemToWideStr("ab\xFF", 3, buffer), 0);
  EXPECT_NE(ReadFileText(PathOf("warnings.log")).find(": Conversion from system encoding failed\n"),
            std::string::npos);
}

}  // namespace
