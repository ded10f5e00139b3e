// Exportable objects: the registries, the export files with their boundary
// lines, the whole-store passes, and the import loop with "restore.log",
// over small test objects (a column of strings and a bag of naturals, both
// keyed by a natural).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/pools.h"
#include "util/exim.h"

namespace {

// A String with a null Str() becomes an empty std::string rather than a copy from null.
std::string Str(const String& s) { return s.Str() ? std::string(s.Str(), s.Length()) : std::string(); }

// Reads "; " and a natural field; false (the line marked failed) otherwise.
bool ReadNatural(Import::Line& line, Natural& value) {
  String field;
  // Any failure marks the line and skips it before returning; the failure tests expect such a line
  // in "restore.log" and the next line still applied.
  if (!line.GetDelimiter2() || !line.GetString2(field) || !Import::InterpretNatural2(field, value)) {
    line.SetError();
    line.Skip();
    return false;
  }
  return true;
}

// Like ReadNatural, but the field is kept as text and not interpreted.
bool ReadString(Import::Line& line, std::string& value) {
  String field;
  if (!line.GetDelimiter2() || !line.GetString2(field)) {
    line.SetError();
    line.Skip();
    return false;
  }
  value = Str(field);
  return true;
}

// A column from naturals to strings: "C", "N" and "G" lines.
class TestColumn : public Exim {
 public:
  explicit TestColumn(const char* name, bool free = true) : Exim(name), free(free) {}
  std::map<Natural, std::string> values;
  // IsFree returns this flag; FullExport leaves out objects built with false, while FullDelete
  // still empties them.
  bool free;
  // These count the calls to CleanAll and Flush, so tests can check how often the whole-store
  // passes and the restores reach each object.
  int cleaned = 0, flushed = 0;

  bool IsFree() override { return free; }
  void ExportAll() override {
    for (auto& [key, value] : values) Export(key, value);
  }
  void DeleteAll() override { values.clear(); }
  void CleanAll() override { cleaned++; }
  void Flush() override { flushed++; }
  void ImportValue(Import::Line& line) override {
    Natural key = 0;
    std::string value;
    // The value is stored only when both fields were read, so a failed line changes nothing.
    if (ReadNatural(line, key) && ReadString(line, value)) values[key] = value;
  }
  void ImportNull(Import::Line& line) override {
    Natural key = 0;
    // Only the key is read, so a "N" line with a further field is listed as failing in the
    // restore-log cases.
    if (ReadNatural(line, key)) values.erase(key);
  }
  void ImportGet(Import::Line& line) override {
    Natural key = 0;
    // The current value is written back only while some export file is open.
    if (!ReadNatural(line, key) || !Exporting()) return;
    auto it = values.find(key);
    if (it != values.end()) Export(key, it->second);
  }

  void Set(Natural key, const std::string& value) {
    values[key] = value;
    // Each change is written to the open export files at once; an object that is not exportable
    // writes nothing.
    if (Exporting()) Export(key, value);
  }

 private:
  // The key goes in the record list and the value in the field list; ExportValue makes the "C"
  // line from them, such as "Price; C;          7; x".
  void Export(Natural key, const std::string& value) {
    Exim_Value record, field;
    record.Append(Exim_BasicValue(key));
    field.Append(Exim_BasicValue(String(value.data(), uint32_t(value.size()))));
    ExportValue(record, field);
  }
};

// A bag of naturals per natural group: "I" and "D" lines only.
class TestBag : public Exim {
 public:
  explicit TestBag(const char* name) : Exim(name) {}
  // Keyed as (group, element), while lines carry the element first.
  std::set<std::pair<Natural, Natural>> items;  // (group, element)

  bool IsFree() override { return true; }
  void ExportAll() override {
    for (auto& [group, element] : items) {
      Exim_Value e, g;
      e.Append(Exim_BasicValue(element));
      g.Append(Exim_BasicValue(group));
      // The element is written before the group, the order ImportInsert reads them in.
      ExportInsert(e, g);
    }
  }
  void DeleteAll() override { items.clear(); }
  void ImportInsert(Import::Line& line) override {
    Natural element = 0, group = 0;
    if (ReadNatural(line, element) && ReadNatural(line, group)) items.insert({group, element});
  }
  void ImportDelete(Import::Line& line) override {
    Natural element = 0, group = 0;
    if (ReadNatural(line, element) && ReadNatural(line, group)) items.erase({group, element});
  }
};

class EximObjectTest : public FrameTest {
 protected:
  // Every file still registered is stopped, newest first, and every file opened is closed; the
  // commit leaves no transaction open for the next test.
  void TearDown() override {
    while (Exim::ExportFiles() > 0) Exim::StopExportTo(files.back()), files.pop_back();
    for (FILE* f : closed) fclose(f);
    Exim::ExportCommit();
    FrameTest::TearDown();
  }
  FILE* Open(const std::string& name) {
    FILE* f = fopen(PathOf(name).c_str(), "w");
    // Line buffering pushes each exported line to disk, so the files can be read while they are
    // still open.
    setvbuf(f, nullptr, _IOLBF, 8192);
    files.push_back(f);
    closed.push_back(f);
    Exim::StartExportTo(f);
    return f;
  }
  void Close(FILE* f) {
    Exim::StopExportTo(f);
    // The file leaves `files` but stays in `closed`, so TearDown still closes it.
    files.erase(std::find(files.begin(), files.end(), f));
    fflush(f);
  }
  // Reads a whole text through the import loop.
  std::vector<int> ImportText(const std::string& text, bool reportunknown, uint32_t limit) {
    WriteFileText(PathOf("in.txt"), text);
    FILE* f = fopen(PathOf("in.txt").c_str(), "r");
    std::vector<int> results;
    {
      // The reader is scoped so it goes before fclose.
      Import reader(f, ERROR_EXIMTYPE);
      for (;;) {
        int r = Exim::ImportPart(reader, reportunknown, limit);
        results.push_back(r);
        if (r == Exim::IMPORT_END) break;
        // After a boundary the reader's GetEnd is called before the next part is read.
        if (r == Exim::IMPORT_BOUNDARY) reader.GetEnd(ERROR_EXIMTYPE);
      }
    }
    fclose(f);
    return results;
  }
  void RestoreText(const std::string& text) {
    WriteFileText(PathOf("restore.txt"), text);
    FILE* f = fopen(PathOf("restore.txt").c_str(), "r");
    // The restore path, whose results the tests see through the objects, their Flush counts and
    // "restore.log".
    Exim::ImportFrom(f, true);
    fclose(f);
  }
  std::string RestoreLog() { return ReadFileText(PathOf("restore.log")); }

  std::vector<FILE*> files, closed;
};

// A line with only the delimiter marks a boundary between transactions.
const std::string B = "; \n";  // a boundary line

TEST_F(EximObjectTest, RegistriesKeepTheFirstNameAndEveryObject) {
  TestColumn first("Price"), second("Price");
  // The second object named "Price" is in all() but the name still finds the first one.
  EXPECT_EQ(Exim::ConvertName2("Price"), &first);
  EXPECT_TRUE(Exim::all().count(&first) && Exim::all().count(&second));
  {
    // Destroying an object takes it out of both registries: all() drops from 3 to 2 and "Gone" no
    // longer resolves.
    TestColumn gone("Gone");
    EXPECT_EQ(Exim::all().size(), 3u);
  }
  EXPECT_EQ(Exim::ConvertName2("Gone"), nullptr);
  EXPECT_EQ(Exim::all().size(), 2u);
}

TEST_F(EximObjectTest, ChangesGoToEveryExportFileAfterOneBoundaryLine) {
  TestColumn price("Price"), hidden("Hidden__Price"), silent("Silent");
  EXPECT_FALSE(price.Exporting());
  Exim::Dirty();  // no file open: only the flag changes
  EXPECT_TRUE(Exim::IsDirty());
  Exim::ExportCommit();
  EXPECT_FALSE(Exim::IsDirty());
  FILE* journal = Open("journal");
  FILE* copy = Open("copy");
  // Once a file is open the objects export, except the one named "Hidden__Price", which is not
  // exportable.
  EXPECT_TRUE(price.Exporting());
  EXPECT_FALSE(hidden.Exporting());
  EXPECT_FALSE(hidden.Exportable());
  price.Set(7, "red apple");
  hidden.Set(1, "never written");
  price.Set(8, "x");
  Close(copy);
  Close(journal);
  // Both files get the same text: one boundary line, then each change in order; the blank of "red
  // apple" is written as %20 inside a quoted field.
  const std::string expected = B + "Price; C;          7; \"red%20apple\"\nPrice; C;          8; x\n";
  EXPECT_EQ(ReadFileText(PathOf("journal")), expected);
  EXPECT_EQ(ReadFileText(PathOf("copy")), expected);
}

TEST_F(EximObjectTest, ADumpDuringAnOpenTransactionStartsWithTwoBoundaryLinesAndStillRestores) {
  TestColumn price("Price");
  TestBag stock("Stock");
  Open("journal");
  price.Set(1, "one");  // opens the journal's transaction
  stock.items = {{5, 50}, {5, 51}};
  // The backup is opened while the journal's transaction is still open.
  FILE* backup = Open("backup");
  Exim::ExportCommit();
  Exim::FullExport();
  Exim::ExportCommit();
  Close(backup);
  std::string dump = ReadFileText(PathOf("backup"));
  // B is three bytes, so the first six are two boundary lines.
  ASSERT_EQ(dump.substr(0, 6), B + B);
  EXPECT_EQ(price.cleaned, 1);

  price.values.clear();
  stock.items.clear();
  // The added line comes after the dump's transaction, and a restore reads only one transaction,
  // so key 9 never appears.
  RestoreText(dump + "Price; C;          9; after the transaction\n");
  EXPECT_EQ(price.values, (std::map<Natural, std::string>{{1, "one"}}));
  EXPECT_EQ(stock.items, (std::set<std::pair<Natural, Natural>>{{5, 50}, {5, 51}}));
  EXPECT_EQ(price.flushed, 1);
  EXPECT_EQ(RestoreLog(), "");
}

TEST_F(EximObjectTest, FullExportWritesOnlyTheApplicationsOwnData) {
  TestColumn own("Own"), copy("ServerCopy", false);
  own.values[1] = "a";
  copy.values[2] = "b";
  FILE* f = Open("dump");
  Exim::FullExport();
  Exim::ExportCommit();
  Close(f);
  // The non-free object's line is missing, and the dump ends with a boundary.
  EXPECT_EQ(ReadFileText(PathOf("dump")), B + "Own; C;          1; a\n" + B);
  // CleanAll reaches both objects, free or not.
  EXPECT_EQ(own.cleaned + copy.cleaned, 2);
  // FullDelete empties both and cleans each again, which takes the total from 2 to 4.
  Exim::FullDelete();
  EXPECT_TRUE(own.values.empty() && copy.values.empty());
  EXPECT_EQ(own.cleaned + copy.cleaned, 4);
}

TEST_F(EximObjectTest, ASixthExportFileOrAStopWithNoneOpenIsFatal) {
  // Five open files are accepted; the sixth is fatal.
  for (int i = 0; i < 5; i++) Open("f" + std::to_string(i));
  FILE* sixth = fopen(PathOf("f5").c_str(), "w");
  EXPECT_DEATH(Exim::StartExportTo(sixth), "Error #7ex160");
  fclose(sixth);
  while (!files.empty()) Close(files.back());
  // Every file is closed by then, so any stop fails.
  EXPECT_DEATH(Exim::StopExportTo(stdout), "Error #7ex165");
}

TEST_F(EximObjectTest, TheLimitCountsLinesAndBoundariesStopThePart) {
  TestColumn price("Price");
  std::string text;
  for (int i = 1; i <= 2500; i++) text += "Price; C; " + std::to_string(i) + "; v\n";
  // With a limit of 1000, two parts stop at the limit and the third reads the last 500 lines and
  // reaches the end.
  EXPECT_EQ(ImportText(text, true, 1000), (std::vector<int>{2, 2, 0}));
  EXPECT_EQ(price.values.size(), 2500u);
  // With a limit of 0 the first part stops only at the boundary; both "N" lines are applied across
  // it, so keys 1 and 2 are gone.
  EXPECT_EQ(ImportText("Price; N; 1\n" + B + "Price; N; 2\n", true, 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(price.values.count(1) + price.values.count(2), 0u);
}

// Every line that cannot be read or applied lands in "restore.log" as it was
// read; the others are applied and the import goes on.
TEST_F(EximObjectTest, FailedLinesGoToTheRestoreLogUnchanged) {
  TestColumn price("Price");
  TestBag stock("Stock");
  struct Case {
    std::string line;
    bool reportunknown;
    bool fails;
  } cases[] = {
      {"Price; C;          1; ok", true, false},
      {"Price; C; 2; ok\r", true, false},          // CRLF: both removed
      {"Nobody; C;          1; x", true, true},    // unknown object
      {"Nobody; C", true, true},                   // unknown object, no fields
      {"Nobody; C;          1; x", false, false},  // skipped silently
      {"Price; X;          1; x", true, true},     // unknown action
      {"Price; X;          1; x", false, true},
      {"Price; N;          9; left over", true, true},
      {"Price; C; one; x", true, true},          // a record it cannot read
      {"Price; C; \"%G1\"; x", true, true},      // undecodable field
      {"Price; C; \"1\"x; y", true, true},       // text after a quoted field
      {"Price; C;          1;x", true, true},    // ";" without its blank
      {"Price; C;          9; x;", true, true},  // ";" last (applied as far as it got)
      {"Stock; N;          1", true, true},      // a bag has no "N"
      {"Stock; C;          1; 2", true, true},
      {"Stock; I;          4;          3", true, false},
      {"", true, true},  // an empty line
      {"; text after the boundary", true, true},
      {";", true, true},
      {"\"Pr%20ice\"; C; 1; x", true, true},  // a quoted name is decoded: no "Pr ice"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The log is removed before each case so that it holds only that case's line.
    remove(PathOf("restore.log").c_str());
    // A good line follows each case and must still be applied; with no boundary and a limit of 0,
    // one call reaches the end.
    EXPECT_EQ(ImportText(c.line + "\nPrice; C;          3; next\n", c.reportunknown, 0), std::vector<int>{0});
    std::string bare = c.line;
    // A failing line is logged exactly as written, followed by a newline.
    EXPECT_EQ(RestoreLog(), c.fails ? bare + "\n" : "");
    EXPECT_EQ(price.values[3], "next");
  }
  EXPECT_EQ(price.values[1], "ok");
  EXPECT_EQ(price.values[2], "ok");
  EXPECT_EQ(stock.items.count({3, 4}), 1u);
  struct stat st {};
  ASSERT_EQ(stat(PathOf("restore.log").c_str(), &st), 0);
  // The log is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EximObjectTest, ACutOffLastLineIsNotALine) {
  TestColumn price("Price");
  // The second line has no newline, so it is neither applied nor logged.
  EXPECT_EQ(ImportText("Price; C;          1; a\nPrice; C;          2; b", true, 0), std::vector<int>{0});
  EXPECT_EQ(price.values.size(), 1u);
  EXPECT_EQ(RestoreLog(), "");
}

// A restore reads the lines before the first boundary line and the first
// transaction that holds a line; it ends at the end of the file.
TEST_F(EximObjectTest, ARestoreReadsOneTransaction) {
  struct Case {
    std::string text;
    std::map<Natural, std::string> after;
  } cases[] = {
      {"", {}},
      {"Price; C; 1; a\n", {{1, "a"}}},
      {"Price; C; 1; a\n" + B + "Price; C; 2; b\n", {{1, "a"}, {2, "b"}}},
      {B + "Price; C; 1; a\n" + B + "Price; C; 2; b\n", {{1, "a"}}},
      {B + B + "Price; C; 1; a\n" + B + "Price; C; 2; b\n", {{1, "a"}}},
      {B + B + B + "Price; C; 1; a\n", {{1, "a"}}},
      {"Price; C; 1; a\n" + B + B + "Price; C; 2; b\n" + B + "Price; C; 3; c\n", {{1, "a"}, {2, "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh object for each case starts empty and leaves the registry at the end of the loop.
    TestColumn price("Price");
    // For example "1 a, B, B, 2 b, B, 3 c" gives keys 1 and 2: the line before the first boundary,
    // then the first transaction that holds a line; the empty one is skipped.
    RestoreText(c.text);
    EXPECT_EQ(price.values, c.after);
    EXPECT_EQ(price.flushed, 1);
  }
}

TEST_F(EximObjectTest, TheEightyFirstFieldIsDropped) {
  Exim_Value list(80);
  for (Natural n = 1; n <= 81; n++) list.Append(Exim_BasicValue(n));
  EXPECT_EQ(list.Length(), 80u);
  EXPECT_TRUE(list.Full());
  // Fields come back in the order they were added, and the 81st is not among them.
  for (Natural n = 1; n <= 80; n++) EXPECT_EQ(list.Get().GetNatural(), n);
  EXPECT_TRUE(list.Empty());
}

}  // namespace
