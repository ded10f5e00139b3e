// The import/export text format: lines written by Export and read back by
// Import, the line reader over a growing file, the field cursor and the field
// interpreters, and lines that cannot be read.
#include "util/import.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/pools.h"
#include "util/export.h"

namespace {

// The fixture keeps the Import and the FILE it reads, so TearDown can release them if a test stops
// early. The Import is dropped before its FILE is closed.
class ImportTest : public FrameTest {
 protected:
  void TearDown() override {
    import.reset();
    if (file) fclose(file);
    FrameTest::TearDown();
  }

  // An import over a file holding the text.
  Import* Over(const std::string& text) {
    // Writes the text to in.txt, then drops any previous Import and closes its file before opening
    // the new one. The returned Import belongs to the fixture and lives until the next Over or
    // TearDown.
    WriteFileText(PathOf("in.txt"), text);
    import.reset();
    if (file) fclose(file);
    file = fopen(PathOf("in.txt").c_str(), "r");
    EXPECT_NE(file, nullptr);
    import = std::make_unique<Import>(file, ERROR_EXIMTYPE);
    return import.get();
  }

  // Uses Length rather than the terminator, so zero bytes inside a field survive. A String without
  // a buffer counts as empty.
  std::string Text(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

  std::string Field(Import::Line& line) {
    String s;
    EXPECT_TRUE(line.GetString2(s));
    return Text(s);
  }

  FILE* file = nullptr;
  std::unique_ptr<Import> import;
};

// Writes one line through Export and gives the file's text.
std::string ExportedLine(const std::string& path, void (*build)(Export&)) {
  FILE* f = fopen(path.c_str(), "w");
  Export out(f);
  build(out);
  out.PutEnd();
  // Closing the file writes the line out before it is read back.
  fclose(f);
  return ReadFileText(path);
}

// The layout is the name, the action letter, and '; ' before each field. The natural is padded to
// ten characters, and a string holding a blank is quoted with the blank written as %20.
TEST_F(ImportTest, WorkedLineIsWrittenAsGiven) {
  std::string text = ExportedLine(PathOf("out.txt"), [](Export& out) {
    out.PutName(StdString("Price"));
    out.PutAction(Export::CHANGED);
    out.PutDelimiter();
    out.PutNatural(7);
    out.PutDelimiter();
    out.PutString(String("red apple"));
  });
  EXPECT_EQ(text, "Price; C;          7; \"red%20apple\"\n");
}

// Booleans become Y and N, and naturals are padded to the ten digits of 4294967295. An empty
// string gives an empty field, and apple is written bare. Number::INVALID is written as
// -1000000000000, which InterpretNumber2 refuses, as the Interpreters test shows.
TEST_F(ImportTest, FieldTextsOfEveryType) {
  std::string text = ExportedLine(PathOf("out.txt"), [](Export& out) {
    out.PutName(StdString("Obj"));
    out.PutAction(Export::INSERTED);
    for (bool b : {true, false}) {
      out.PutDelimiter();
      out.PutBool(b);
    }
    for (Natural n : {0u, 7u, 4294967295u}) {
      out.PutDelimiter();
      out.PutNatural(n);
    }
    for (Number x : {Number(15, false) << 5, -(Number(25, false) << 4), Number(3), Number::INVALID}) {
      out.PutDelimiter();
      out.PutNumber(x);
    }
    out.PutDelimiter();
    out.PutString(String());
    out.PutDelimiter();
    out.PutString(String("apple"));
  });
  EXPECT_EQ(text,
            "Obj; I; Y; N;          0;          7; 4294967295; 1.5; -0.25; 3; -1000000000000; ; apple\n");
}

// The loop indexes IDCNG by the action value, so it relies on INSERTED through GET being 0 to 4 in
// that order. GetLine shows the line built so far, and PutEnd empties it.
TEST_F(ImportTest, ActionLettersAndBoundaryLine) {
  const char* letters = "IDCNG";
  for (int a = Export::INSERTED; a <= Export::GET; a++) {
    FILE* f = fopen(PathOf("out.txt").c_str(), "w");
    Export out(f);
    out.PutName(StdString("X"));
    out.PutAction(Export::Action(a));
    EXPECT_EQ(std::string(out.GetLine().data(), out.GetLine().size()), std::string("X; ") + letters[a]);
    out.PutEnd();
    EXPECT_TRUE(out.GetLine().empty());
    fclose(f);
  }
  // A line holding only a delimiter is written as "; " and a line feed. The reader takes it as a
  // boundary line.
  FILE* f = fopen(PathOf("out.txt").c_str(), "w");
  Export out(f);
  out.PutDelimiter();
  out.PutEnd();
  fclose(f);
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "; \n");
}

// Fields are read in the order they were written: name, action, then a delimiter before each
// field. The natural is read as a string and then interpreted, which skips its padding blanks.
TEST_F(ImportTest, ReadsTheWorkedLineBack) {
  Import* in = Over("Price; C;          7; \"red%20apple\"\n");
  ASSERT_FALSE(in->Empty());
  Import::Line& line = in->GetLine();
  String name;
  ASSERT_TRUE(line.GetName2(name));
  EXPECT_EQ(Text(name), "Price");
  EXPECT_EQ(line.GetAction2(), Export::CHANGED);
  ASSERT_TRUE(line.GetDelimiter2());
  String field;
  ASSERT_TRUE(line.GetString2(field));
  Natural n = 0;
  ASSERT_TRUE(Import::InterpretNatural2(field, n));
  EXPECT_EQ(n, 7u);
  ASSERT_TRUE(line.GetDelimiter2());
  EXPECT_EQ(Field(line), "red apple");
  EXPECT_TRUE(line.LineEnd());
  EXPECT_FALSE(line.ErrorOccurred());
  // CopyLine gives the current line without its line feed. GetEnd then moves on, and with no line
  // left the import is empty.
  EXPECT_EQ(in->CopyLine(), StdString("Price; C;          7; \"red%20apple\""));
  in->GetEnd(ERROR_EXIMTYPE);
  EXPECT_TRUE(in->Empty());
}

// An action is one of the five upper-case letters standing alone. Any other field (lower case, two
// letters, empty, or an undecodable quoted text) marks the line failed and reads as GET.
TEST_F(ImportTest, ActionFieldReadings) {
  struct Case {
    const char* text;
    Import::Action action;
    bool failed;
  } cases[] = {
      {"o; C", Export::CHANGED, false},  {"o; D", Export::DELETED, false}, {"o; G", Export::GET, false},
      {"o; I", Export::INSERTED, false}, {"o; N", Export::NULLED, false},  {"o; X", Export::GET, true},
      {"o; CC", Export::GET, true},      {"o; c", Export::GET, true},      {"o; ", Export::GET, true},
      {"o; \"C%", Export::GET, true},
  };
  for (const Case& c : cases) {
    Import* in = Over(std::string(c.text) + "\n");
    String name;
    ASSERT_TRUE(in->GetLine().GetName2(name)) << c.text;
    EXPECT_EQ(in->GetLine().GetAction2(), c.action) << c.text;
    EXPECT_EQ(in->GetLine().ErrorOccurred(), c.failed) << c.text;
  }
}

TEST_F(ImportTest, BoundaryAndEmptyLines) {
  Import* in = Over("; \n\nname; G\n");
  // The name starts as x, so the test sees GetName2 clear it for the boundary line.
  String name("x");
  EXPECT_TRUE(in->GetLine().GetName2(name));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(in->GetLine().LineEnd());
  EXPECT_FALSE(in->GetLine().ErrorOccurred());
  in->GetEnd(ERROR_EXIMTYPE);
  // An empty line is no boundary: it has no delimiter.
  EXPECT_FALSE(in->GetLine().GetName2(name));
  EXPECT_TRUE(in->GetLine().ErrorOccurred());
  in->GetEnd(ERROR_EXIMTYPE);
  // The mark belongs to the line it was set on.
  EXPECT_FALSE(in->GetLine().ErrorOccurred());
  EXPECT_TRUE(in->GetLine().GetName2(name));
  EXPECT_EQ(Text(name), "name");
}

TEST_F(ImportTest, LineEndsAreRemoved) {
  // Both CRLF and LF endings are stripped from the line, and EolSize reports how many bytes the
  // ending had.
  Import* in = Over("a; C; \"x\"\r\nb; D\n");
  EXPECT_EQ(in->CopyLine(), StdString("a; C; \"x\""));
  EXPECT_EQ(in->EolSize(), 2);
  String name;
  in->GetLine().GetName2(name);
  in->GetLine().GetAction2();
  in->GetLine().GetDelimiter2();
  EXPECT_EQ(Field(in->GetLine()), "x");
  EXPECT_TRUE(in->GetLine().LineEnd());
  in->GetEnd(ERROR_EXIMTYPE);
  EXPECT_EQ(in->CopyLine(), StdString("b; D"));
  EXPECT_EQ(in->EolSize(), 1);
  in->GetEnd(ERROR_EXIMTYPE);
  EXPECT_TRUE(in->Empty());
}

// A line cut off without its line feed is not available until the rest of
// it, with the line feed, has been appended to the file.
TEST_F(ImportTest, CutOffLineIsCompletedLater) {
  Import* in = Over("first; G\nsec");
  // GetEnd passes the first line. "sec" has no line feed yet, so the import reports empty.
  in->GetEnd(ERROR_EXIMTYPE);
  EXPECT_TRUE(in->Empty());
  FILE* more = fopen(PathOf("in.txt").c_str(), "a");
  fputs("ond; G", more);
  // The appended text is flushed so the reader can see it. ClearEmpty looks again, but the line
  // still has no line feed.
  fflush(more);
  in->ClearEmpty(ERROR_EXIMTYPE);
  EXPECT_TRUE(in->Empty());
  fputs("\nthird", more);
  fclose(more);
  // Now "second; G" is complete. "third" is again a line without its feed, so after GetEnd the
  // import is empty once more.
  in->ClearEmpty(ERROR_EXIMTYPE);
  ASSERT_FALSE(in->Empty());
  EXPECT_EQ(in->CopyLine(), StdString("second; G"));
  in->GetEnd(ERROR_EXIMTYPE);
  EXPECT_TRUE(in->Empty());
}

TEST_F(ImportTest, EmptyFileHasNoLine) {
  Import* in = Over("");
  EXPECT_TRUE(in->Empty());
  // With nothing to read, the line cursor is already at its end.
  EXPECT_TRUE(in->GetLine().LineEnd());
}

// Fields that do not end where a delimiter begins fail the line without
// ending the process, and the cursor goes to the end of the line.
TEST_F(ImportTest, MalformedDelimitersFailTheLine) {
  // Each text breaks after its first field. GetString2 still reads that field, but the next
  // GetDelimiter2 fails and marks the line. Reads past the end then give empty fields.
  for (const char* text : {
           "o; C; \"open",     // no closing quote: the field is the rest of the line
           "o; C; \"x\"y; 1",  // a quoted field followed by other text
           "o; C; a;b",        // a ';' without its blank
           "o; C; a;",         // a ';' at the end of the line
       }) {
    Import* in = Over(std::string(text) + "\n");
    Import::Line& line = in->GetLine();
    String s;
    ASSERT_TRUE(line.GetName2(s)) << text;
    line.GetAction2();
    ASSERT_TRUE(line.GetDelimiter2()) << text;
    ASSERT_TRUE(line.GetString2(s)) << text;
    EXPECT_FALSE(line.GetDelimiter2()) << text;
    EXPECT_TRUE(line.ErrorOccurred()) << text;
    EXPECT_TRUE(line.LineEnd()) << text;
    EXPECT_TRUE(line.GetString2(s));
    EXPECT_TRUE(s.IsEmpty());
    in->GetEnd(ERROR_EXIMTYPE);
  }
}

// A quoted field that does not decode is refused; the caller decides.
TEST_F(ImportTest, UndecodableFieldIsRefused) {
  // %G does not decode, so GetString2 refuses the field. It leaves the line unmarked and the
  // cursor past the field, so the next delimiter and the 1 still read.
  Import* in = Over("o; C; \"%G\"; 1\n");
  Import::Line& line = in->GetLine();
  String s;
  line.GetName2(s);
  line.GetAction2();
  line.GetDelimiter2();
  EXPECT_FALSE(line.GetString2(s));
  EXPECT_FALSE(line.ErrorOccurred());
  ASSERT_TRUE(line.GetDelimiter2());
  EXPECT_EQ(Field(line), "1");
  // A name that does not decode fails the line.
  in = Over("\"%; C\n");
  EXPECT_FALSE(in->GetLine().GetName2(s));
  EXPECT_TRUE(in->GetLine().ErrorOccurred());
}

TEST_F(ImportTest, QuotedFieldWithoutClosingQuoteTakesTheRest) {
  // The unclosed quoted field takes the rest of the line, delimiter text included, and still
  // decodes %20.
  Import* in = Over("o; C; \"a%20b; c\n");
  Import::Line& line = in->GetLine();
  String s;
  line.GetName2(s);
  line.GetAction2();
  ASSERT_TRUE(line.GetDelimiter2());
  EXPECT_EQ(Field(line), "a b; c");
  EXPECT_TRUE(line.LineEnd());
  EXPECT_FALSE(line.GetDelimiter2());
  EXPECT_TRUE(line.ErrorOccurred());
}

TEST_F(ImportTest, UnquotedFieldsAreLiteral) {
  // Unquoted text is taken as written, with %2B and + kept. A pair of quotes gives an empty field.
  Import* in = Over("o; C; 1+1%2B; \"\"\n");
  Import::Line& line = in->GetLine();
  String s;
  line.GetName2(s);
  line.GetAction2();
  line.GetDelimiter2();
  EXPECT_EQ(Field(line), "1+1%2B");
  line.GetDelimiter2();
  EXPECT_EQ(Field(line), "");
  EXPECT_TRUE(line.LineEnd());
  EXPECT_EQ(Field(line), "");  // past the end: empty fields
}

// For naturals, blanks around the digits are allowed and a fraction is cut off, so 1.9 gives 1 and
// -0.5 gives 0. -1 and anything above 4294967295 are refused.
TEST_F(ImportTest, Interpreters) {
  struct NaturalCase {
    const char* text;
    bool ok;
    Natural value;
  } naturals[] = {
      {"         7", true, 7},
      {"1.9", true, 1},
      {"-1", false, 0},
      {"4294967296", false, 0},
      {"4294967295", true, 4294967295u},
      {"0", true, 0},
      {"", false, 0},
      {"seven", false, 0},
      {"-0.5", true, 0},
      {" 12 ", true, 12},
  };
  for (const NaturalCase& c : naturals) {
    // n starts at 99 but is checked only on success, so these cases do not show what a failed
    // reading leaves in it.
    Natural n = 99;
    EXPECT_EQ(Import::InterpretNatural2(String(c.text), n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.value) << c.text;
    }
  }
  // Only the exact texts Y and N are booleans: no lower case, no blanks, no longer words.
  struct BoolCase {
    const char* text;
    bool ok;
    bool value;
  } bools[] = {{"Y", true, true},     {"N", true, false}, {"y", false, false},
               {"YES", false, false}, {"", false, false}, {" Y", false, false}};
  for (const BoolCase& c : bools) {
    bool b = !c.value;
    EXPECT_EQ(Import::InterpretBool2(String(c.text), b), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(b, c.value) << c.text;
    }
  }
  // Raw holds the value in millionths, so 1.5 is 1500000. The seventh decimal rounds half away
  // from zero: 0.0000005 gives 1, -0.0000015 gives -2 and 0.00000049 gives 0. A magnitude of 10^12
  // or more is refused. A sign, English group commas and an exponent are accepted.
  struct NumberCase {
    const char* text;
    bool ok;
    Number::Real raw;
  } numbers[] = {
      {"1.5", true, 1500000},
      {"-0.25", true, -250000},
      {"3", true, 3000000},
      {"  2.5  ", true, 2500000},
      {"0.0000005", true, 1},  // half a millionth rounds away from zero
      {"999999999999.999999", true, 999999999999999999LL},
      {"-999999999999.999999", true, -999999999999999999LL},
      {"1000000000000", false, 0},
      {"-1000000000000", false, 0},
      {"", false, 0},
      {"1.5x", false, 0},
      {"123456789012.345678", true, 123456789012345678LL},
      {"0.00000049", true, 0},
      {"-0.0000015", true, -2},
      {"+.5", true, 500000},
      {"1,000.5", true, 1000500000},  // group separators of the English locale
      {"2e3", true, 2000000000},
      {"abc", false, 0},
  };
  for (const NumberCase& c : numbers) {
    Number x;
    EXPECT_EQ(Import::InterpretNumber2(String(c.text), x), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(x.Raw(), c.raw) << c.text;
    }
  }
  // InterpretString gives back the same buffer, as the equal Str pointers show.
  String same("as is");
  EXPECT_EQ(Import::InterpretString(same).Str(), same.Str());
}

// Every field value written by Export reads back as the same value.
TEST_F(ImportTest, ExportedLinesReadBackExactly) {
  std::mt19937 random(123);
  struct Row {
    std::string text;
    Natural natural;
    Number::Real number;
    bool flag;
  };
  std::vector<Row> rows;
  FILE* f = fopen(PathOf("round.txt").c_str(), "w");
  Export out(f);
  for (int i = 0; i < 200; i++) {
    Row row;
    int length = int(random() % 20);
    for (int k = 0; k < length; k++)
      row.text.push_back(char(i < 10 ? " ;\"%+~\r\n\0x"[k % 10] : random() % 256));
    row.natural = Natural(random());
    // The first four numbers are LIMIT, -LIMIT, 1 and 0. The rest are spread evenly between -LIMIT
    // and LIMIT, and all are compared through Raw after reading.
    row.number = i < 4 ? std::vector<Number::Real>{Number::LIMIT, -Number::LIMIT, 1, 0}[size_t(i)]
                       : std::uniform_int_distribution<Number::Real>(-Number::LIMIT, Number::LIMIT)(random);
    row.flag = random() % 2;
    rows.push_back(row);
    out.PutName(StdString("Obj") + StdString(std::to_string(i).c_str()));
    out.PutAction(Export::Action(i % 5));
    out.PutDelimiter();
    out.PutString(String(row.text.data(), uint32_t(row.text.size())));
    out.PutDelimiter();
    out.PutNatural(row.natural);
    out.PutDelimiter();
    out.PutNumber(Number(row.number, true));
    out.PutDelimiter();
    out.PutBool(row.flag);
    out.PutEnd();
    // After every fiftieth line a boundary line is written, and the reading loop expects it at the
    // same points.
    if (i % 50 == 49) {
      out.PutDelimiter();
      out.PutEnd();
    }
  }
  fclose(f);
  // The fixture holds the file so TearDown closes it if an assertion stops the test. It is closed
  // and cleared at the end so TearDown does not close it a second time.
  file = fopen(PathOf("round.txt").c_str(), "r");
  Import in(file, ERROR_EXIMTYPE);
  for (int i = 0; i < 200; i++) {
    const Row& row = rows[size_t(i)];
    Import::Line& line = in.GetLine();
    String s;
    ASSERT_TRUE(line.GetName2(s));
    EXPECT_EQ(Text(s), "Obj" + std::to_string(i));
    EXPECT_EQ(line.GetAction2(), Export::Action(i % 5));
    ASSERT_TRUE(line.GetDelimiter2());
    ASSERT_TRUE(line.GetString2(s));
    EXPECT_EQ(Text(s), row.text);
    ASSERT_TRUE(line.GetDelimiter2());
    ASSERT_TRUE(line.GetString2(s));
    Natural n = 0;
    ASSERT_TRUE(Import::InterpretNatural2(s, n)) << Text(s);
    EXPECT_EQ(n, row.natural);
    ASSERT_TRUE(line.GetDelimiter2());
    ASSERT_TRUE(line.GetString2(s));
    Number x;
    ASSERT_TRUE(Import::InterpretNumber2(s, x)) << Text(s);
    EXPECT_EQ(x.Raw(), row.number) << Text(s);
    ASSERT_TRUE(line.GetDelimiter2());
    ASSERT_TRUE(line.GetString2(s));
    bool b = false;
    ASSERT_TRUE(Import::InterpretBool2(s, b));
    EXPECT_EQ(b, row.flag);
    EXPECT_TRUE(line.LineEnd());
    EXPECT_FALSE(line.ErrorOccurred());
    in.GetEnd(ERROR_EXIMTYPE);
    if (i % 50 == 49) {
      // The same Line reference is used after GetEnd and now reads the boundary line's empty name.
      ASSERT_TRUE(line.GetName2(s));
      EXPECT_TRUE(s.IsEmpty());
      in.GetEnd(ERROR_EXIMTYPE);
    }
  }
  // Every line written, boundaries included, has now been read.
  EXPECT_TRUE(in.Empty());
  fclose(file);
  file = nullptr;
}

using ImportDeathTest = ImportTest;

// GetEnd on an import with no line aborts, and so does ClearEmpty while a line is still available.
TEST_F(ImportDeathTest, MisuseOfTheReaderIsFatal) {
  EXPECT_EXIT(
      {
        Import* in = Over("");
        in->GetEnd(ERROR_EXIMTYPE);
      },
      testing::KilledBySignal(SIGABRT), "Error #5im103");
  EXPECT_EXIT(
      {
        Import* in = Over("a; G\n");
        in->ClearEmpty(ERROR_INTERNAL);
      },
      testing::KilledBySignal(SIGABRT), "Error #7im97");
}

// Writes to /dev/full fail for lack of space. With buffering off, each write goes to the device at
// once, and the failed write must abort the process.
TEST_F(ImportDeathTest, FailedExportWriteIsFatal) {
  EXPECT_EXIT(
      {
        FILE* full = fopen("/dev/full", "w");
        setvbuf(full, nullptr, _IONBF, 0);
        Export out(full);
        out.PutName(StdString("o"));
        out.PutEnd();
      },
      testing::KilledBySignal(SIGABRT), "Error #3ex52");
}

}  // namespace
