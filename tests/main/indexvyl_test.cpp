// The indexes on the real vyl: "main" fills two free bags and a free order
// column, and the idle method writes what an equal bag, a sequence of the
// two bags, ascending and descending searches and the contains, unique and
// is-bag-empty columns see of them; the text is checked against one
// computed here from the same data. A second run over the same data file
// changes some orders and writes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outwriter.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const std::string HEADER =
    WindowlessHead("number: NUMBER_HOLDER\n", "string_string: BUILD_HOLDER string string\n") +
    OUT_WRITER + R"(done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
items: FREE_BAG global natural "Items"
more: FREE_BAG global natural "More"
ord: FREE_COLUMN (NULL_COLUMN natural natural) "Ord"
eq: EQUAL_BAG items ord (SELF_COLUMN natural) (SINGLETON_COLUMN natural global)
seq: SEQUENCE_BAG [items more]
)";

std::string Natural(const std::string& holder, unsigned value) {
  return "(CONSTANT_COLUMN_NATURAL " + holder + " natural " + std::to_string(value) + ")";
}

// Writes the natural of `column` (a column of `holder`), or "-" for null.
std::string WriteOrDash(const std::string& holder, const std::string& column) {
  return "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool " + column + ") " + WriteOut(holder, "-") +
         " (DEREFERENCE_METHOD " + column + " decimal))";
}

std::string YesNo(const std::string& holder, const std::string& column) {
  return "(CONDITIONAL_METHOD " + column + " " + WriteOut(holder, "yes") + " " + WriteOut(holder, "no") +
         ")";
}

const std::vector<unsigned> ITEMS = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<unsigned> MORE = {4, 10, 11};
// Element 5 has no order value in the first run.
const std::map<unsigned, unsigned> FIRST = {{1, 3}, {2, 1}, {3, 3}, {4, 2},  {6, 5},
                                            {7, 3}, {8, 1}, {9, 4}, {10, 2}, {11, 7}};
const std::map<unsigned, unsigned> CHANGES = {{3, 1}, {9, 3}, {5, 4}, {2, 6}, {8, 3}};
// Natural 0 is no value: keys and positions start at 1; a null position
// comes from a null column.
const std::vector<unsigned> KEYS = {1, 2, 3, 4, 5, 6, 7};
const std::vector<std::optional<unsigned>> POSITIONS = {std::nullopt, 1, 2, 3, 4, 5, 6, 7};

std::string Program() {
  std::string text = HEADER;
  std::string first = "(SEQUENCE_METHOD [";
  for (unsigned e : ITEMS) first += "(INSERT_METHOD items me " + Natural("global", e) + ") ";
  for (unsigned e : MORE) first += "(INSERT_METHOD more me " + Natural("global", e) + ") ";
  for (auto [e, o] : FIRST)
    first += "(ASSIGN_METHOD " + Natural("global", e) + " ord " + Natural("global", o) + ") ";
  first += "(ASSIGN_METHOD me done " + Natural("global", 1) + ")])";
  std::string second = "(SEQUENCE_METHOD [";
  for (auto [e, o] : CHANGES)
    second += "(ASSIGN_METHOD " + Natural("global", e) + " ord " + Natural("global", o) + ") ";
  second += "])";
  text +=
      "bind \"main\" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name delete) (DEREFERENCE_METHOD name create) "
      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) " +
      first + " " + second + ")])\n";

  // One line per key of the equal bag: its elements, whether it holds the
  // key itself, its unique element and whether it is empty.
  text += "item: SEQUENCE_METHOD [decimal " + WriteOut("natural", " ") + "]\n";
  text += "keyline: SEQUENCE_METHOD [decimal " + WriteOut("natural", ":") + " (BAG_METHOD eq item) " +
          WriteOut("natural", "| ") +
          YesNo("natural", "(CONTAINS_COLUMN bool eq (SELF_COLUMN natural))") + " " +
          WriteOut("natural", " ") + WriteOrDash("natural", "(UNIQUE_COLUMN eq)") + " " +
          WriteOut("natural", " ") + YesNo("natural", "(IS_BAG_EMPTY_COLUMN bool eq)") + " " +
          WriteOut("natural", "\\n") + "]\n";
  std::string report = "(SEQUENCE_METHOD [";
  for (unsigned key : KEYS) report += "(DEREFERENCE_METHOD " + Natural("global", key) + " keyline) ";
  // The sequence, whether it and the first bag hold 10.
  report += WriteOut("global", "seq:") + " (BAG_METHOD seq item) " + WriteOut("global", "| ") +
            YesNo("global", "(CONTAINS_COLUMN bool seq " + Natural("global", 10) + ")") + " " +
            WriteOut("global", " ") +
            YesNo("global", "(CONTAINS_COLUMN bool items " + Natural("global", 10) + ")") + " " +
            WriteOut("global", "\\n") + " ";
  // Searches both ways.
  for (const char* kind : {"SEARCH_COLUMN_ASC", "SEARCH_COLUMN_DESC"}) {
    report += WriteOut("global", kind) + " ";
    for (const std::optional<unsigned>& p : POSITIONS) {
      std::string position = p ? Natural("global", *p) : "(NULL_COLUMN global natural)";
      report += WriteOut("global", " ") + " " +
                WriteOrDash("global", "(" + std::string(kind) + " items ord " + position + " me)") + " ";
    }
    report += WriteOut("global", "\\n") + " ";
  }
  // A null group gives null both ways.
  report += WriteOut("global", "nogroup") + " ";
  for (const char* kind : {"SEARCH_COLUMN_ASC", "SEARCH_COLUMN_DESC"})
    report += WriteOut("global", " ") + " " +
              WriteOrDash("global", "(" + std::string(kind) + " items ord " + Natural("global", 2) +
                                        " (NULL_COLUMN global global))") +
              " ";
  report += WriteOut("global", "\\n") + " exit])";
  text +=
      "bind \"Application_Idle\" (DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) " + report + ")\n";
  return text;
}

// The text the program must write for the given order values, from plain
// containers.
std::string Expected(const std::map<unsigned, unsigned>& orders) {
  std::string out;
  for (unsigned key : KEYS) {
    std::vector<unsigned> run;
    for (unsigned e : ITEMS)
      if (orders.count(e) && orders.at(e) == key) run.push_back(e);
    out += std::to_string(key) + ":";
    for (unsigned e : run) out += std::to_string(e) + " ";
    out += "| ";
    out += std::find(run.begin(), run.end(), key) != run.end() ? "yes" : "no";
    out += " " + (run.size() == 1 ? std::to_string(run[0]) : std::string("-"));
    out += run.empty() ? " yes\n" : " no\n";
  }
  std::set<unsigned> all(ITEMS.begin(), ITEMS.end());
  all.insert(MORE.begin(), MORE.end());
  out += "seq:";
  for (unsigned e : all) out += std::to_string(e) + " ";
  out += "| yes no\n";
  std::vector<std::pair<unsigned, unsigned>> view;
  for (unsigned e : ITEMS)
    if (orders.count(e)) view.emplace_back(orders.at(e), e);
  std::sort(view.begin(), view.end());
  out += "SEARCH_COLUMN_ASC";
  for (const std::optional<unsigned>& p : POSITIONS) {
    auto found = std::find_if(view.begin(), view.end(), [&](auto& oe) { return !p || oe.first > *p; });
    out += " " + (found == view.end() ? std::string("-") : std::to_string(found->second));
  }
  out += "\nSEARCH_COLUMN_DESC";
  for (const std::optional<unsigned>& p : POSITIONS) {
    auto found = std::find_if(view.rbegin(), view.rend(), [&](auto& oe) { return !p || oe.first < *p; });
    out += " " + (found == view.rend() ? std::string("-") : std::to_string(found->second));
  }
  return out + "\nnogroup - -\n";
}

class IndexVylTest : public TempDirTest {};

TEST_F(IndexVylTest, EqualBagSequenceAndSearchesFollowTheOrders) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program()));
  std::map<unsigned, unsigned> orders = FIRST;
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    if (run == 2)
      for (auto [e, o] : CHANGES) orders[e] = o;
    EXPECT_EQ(RunBlind(Dir(), "out.txt"), Expected(orders));
  }
}

}  // namespace
