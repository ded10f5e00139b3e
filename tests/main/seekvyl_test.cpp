// The seek column on the real vyl: "main" fills a free bag and a free
// order column, and the idle method writes what ascending and descending
// seeks answer at positions from the first to past the end, read on
// naturals (the position is the record) and on pairs (global, position)
// (the position is the record's tail); the text is checked against one
// computed here with std::sort. A second run over the same data file
// changes orders, removes an element and inserts one, and writes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outwriter.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const std::string HEADER = WindowlessHead("number: NUMBER_HOLDER\n",
                                          "string_string: BUILD_HOLDER string string\n"
                                          "global_natural: BUILD_HOLDER global natural\n") +
                           OUT_WRITER + R"(done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
items: FREE_BAG global natural "Items"
ord: FREE_COLUMN (NULL_COLUMN natural natural) "Ord"
up: SEEK_COLUMN_ASC items ord (SELF_COLUMN natural) (SINGLETON_COLUMN natural global)
down: SEEK_COLUMN_DESC items ord (SELF_COLUMN natural) (SINGLETON_COLUMN natural global)
uptail: SEEK_COLUMN_ASC items ord (KEY_COLUMN_RIGHT global_natural) (KEY_COLUMN_LEFT global_natural)
downtail: SEEK_COLUMN_DESC items ord (KEY_COLUMN_RIGHT global_natural) (KEY_COLUMN_LEFT global_natural)
)";

std::string Natural(unsigned value) {
  return "(CONSTANT_COLUMN_NATURAL global natural " + std::to_string(value) + ")";
}

// Writes " " and the natural of `column` (a column of `holder`), or " -"
// for null.
std::string WriteOrDash(const std::string& holder, const std::string& column) {
  return WriteOut(holder, " ") + " (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool " + column + ") " +
         WriteOut(holder, "-") + " (DEREFERENCE_METHOD " + column + " decimal))";
}

// Elements 1..24 with ties; 6 and 17 have no order value in the first run.
std::map<unsigned, unsigned> FirstOrders() {
  std::map<unsigned, unsigned> orders;
  for (unsigned e = 1; e <= 24; e++)
    if (e != 6 && e != 17) orders[e] = 1 + (e * 7) % 10;
  return orders;
}
const std::vector<unsigned> FIRST_ITEMS = [] {
  std::vector<unsigned> items;
  for (unsigned e = 1; e <= 24; e++) items.push_back(e);
  return items;
}();
// The second run: new orders (6 gets one, the others tie with other
// elements), 4 leaves the bag and 30 joins it with the smallest order.
const std::map<unsigned, unsigned> CHANGES = {{6, 3}, {9, 1}, {13, 10}, {2, 5}, {30, 1}, {21, 8}};
const unsigned REMOVED = 4, INSERTED = 30;
// From the first element to well past the end (24 elements at most).
const std::vector<unsigned> POSITIONS = {1, 2, 3, 5, 7, 8, 11, 12, 13, 16, 21, 22, 23, 24, 25, 40};

std::string Program() {
  std::string text = HEADER;
  std::string first = "(SEQUENCE_METHOD [";
  for (unsigned e : FIRST_ITEMS) first += "(INSERT_METHOD items me " + Natural(e) + ") ";
  for (auto [e, o] : FirstOrders()) first += "(ASSIGN_METHOD " + Natural(e) + " ord " + Natural(o) + ") ";
  first += "(ASSIGN_METHOD me done " + Natural(1) + ")])";
  std::string second = "(SEQUENCE_METHOD [(REMOVE_METHOD items me " + Natural(REMOVED) +
                       ") (INSERT_METHOD items me " + Natural(INSERTED) + ") ";
  for (auto [e, o] : CHANGES) second += "(ASSIGN_METHOD " + Natural(e) + " ord " + Natural(o) + ") ";
  second += "])";
  text +=
      "bind \"main\" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name delete) (DEREFERENCE_METHOD name create) "
      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) " +
      first + " " + second + ")])\n";

  // One line per position: the four seeks at it.
  text += "atnatural: SEQUENCE_METHOD [" + WriteOrDash("natural", "up") + " " +
          WriteOrDash("natural", "down") + "]\n";
  text += "attail: SEQUENCE_METHOD [" + WriteOrDash("global_natural", "uptail") + " " +
          WriteOrDash("global_natural", "downtail") + "]\n";
  std::string report = "(SEQUENCE_METHOD [";
  for (unsigned p : POSITIONS)
    report += "(DEREFERENCE_METHOD " + Natural(p) + " decimal) (DEREFERENCE_METHOD " + Natural(p) +
              " atnatural) (DEREFERENCE_METHOD (NEST_COLUMN " + Natural(p) + " global_natural) attail) " +
              WriteOut("global", "\\n") + " ";
  report += "exit])";
  text +=
      "bind \"Application_Idle\" (DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) " + report + ")\n";
  return text;
}

// The text the program must write for the bag's elements and their order
// values, from a sorted copy.
std::string Expected(const std::set<unsigned>& items, const std::map<unsigned, unsigned>& orders) {
  std::vector<std::pair<unsigned, unsigned>> view;
  for (unsigned e : items)
    if (orders.count(e)) view.emplace_back(orders.at(e), e);
  std::sort(view.begin(), view.end());
  auto at = [&](size_t p, bool ascending) {
    if (p > view.size()) return std::string(" -");
    return " " + std::to_string((ascending ? view[p - 1] : view[view.size() - p]).second);
  };
  std::string out;
  for (unsigned p : POSITIONS)
    out += std::to_string(p) + at(p, true) + at(p, false) + at(p, true) + at(p, false) + "\n";
  return out;
}

class SeekVylTest : public TempDirTest {};

TEST_F(SeekVylTest, SeeksFollowTheOrdersAcrossRuns) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), Program()));
  std::set<unsigned> items(FIRST_ITEMS.begin(), FIRST_ITEMS.end());
  std::map<unsigned, unsigned> orders = FirstOrders();
  const std::string first = Expected(items, orders);
  EXPECT_EQ(RunBlind(Dir(), "out.txt"), first);
  items.erase(REMOVED);
  items.insert(INSERTED);
  for (auto [e, o] : CHANGES) orders[e] = o;
  const std::string second = Expected(items, orders);
  ASSERT_NE(second, first);
  EXPECT_EQ(RunBlind(Dir(), "out.txt"), second);
}

}  // namespace
