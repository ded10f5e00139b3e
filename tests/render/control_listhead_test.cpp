// Header labels that fit, the fitted-column count and tool tip of a dragged
// section, and the compact lines of left- and right-aligned columns.
#include "render/control_listhead.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <map>

#include "render/control_q.h"
#include "support/guiapp.h"

namespace {

// The label of each display type; a type the map lacks has no value.
std::function<QVariant(unsigned)> Labels(std::map<unsigned, QString> labels, std::vector<unsigned>* asked) {
  return [labels, asked](unsigned n) {
    asked->push_back(n);
    const auto found = labels.find(n);
    return found == labels.end() ? QVariant() : QVariant(found->second);
  };
}

TEST(ControlListHeadTest, LabelThatFits) {
  GuiApp_Start();
  const QFontMetrics metrics(QApplication::font());
  const auto width = [&](const char* text) { return Control_StringWidth(metrics, QString(text)); };
  const std::map<unsigned, QString> all{{1, "Wednesday"}, {2, "Wed"}, {3, "W"}};
  struct Case {
    const char* what;
    std::map<unsigned, QString> labels;
    int available;
    unsigned type;
    std::vector<unsigned> asked;
  };
  const Case cases[] = {
      {"wide enough for the full label", all, width("Wednesday") + 1, 1, {1}},
      // "less than": a label exactly as wide as the space does not fit.
      {"exactly as wide as the full label", all, width("Wednesday"), 2, {1, 2}},
      {"room for the short label", all, width("Wed") + 1, 2, {1, 2}},
      {"the shortest is taken unmeasured", all, 1, 3, {1, 2, 3}},
      {"no short label: the full one, cut", {{1, "Wednesday"}}, 1, 1, {1, 2}},
      {"no shortest label: the short one", {{1, "Wednesday"}, {2, "Wed"}}, 1, 2, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned> asked;
    EXPECT_EQ(Control_HeaderLabelType(metrics, c.available, Labels(c.labels, &asked)), c.type) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(ControlListHeadTest, FittedCount) {
  struct Case {
    unsigned maxcolumns;
    int viewport, width;
    unsigned count;
  } const cases[] = {
      {10, 600, 100, 6},  {10, 649, 100, 6},   {10, 650, 100, 7},  // rounded to the nearest
      {4, 600, 100, 4},                                            // at most maxcolumns
      {10, 600, 1000, 1}, {10, 600, 0, 1},     {10, 0, 100, 1},    // at least one
      {1, 1001, 333, 1},  {10, 1001, 333, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Control_FittedCount(c.maxcolumns, c.viewport, c.width), c.count)
        << c.maxcolumns << " " << c.viewport << " " << c.width;
  EXPECT_EQ(Control_FittedLabel("@ columns (@ of 9)", 6), "6 columns (6 of 9)");
  EXPECT_EQ(Control_FittedLabel("Columns", 6), "Columns");
}

TEST(ControlListHeadTest, CompactLines) {
  using Lines = std::vector<std::pair<int, int>>;
  constexpr bool L = false, R = true;
  struct Case {
    std::vector<bool> right;
    Lines lines;
  } const cases[] = {
      {{L, L, R, R}, {{0, 2}, {1, 3}}},
      {{R, L}, {{1, 0}}},
      {{L}, {{0, -1}}},
      {{R}, {{-1, 0}}},
      {{}, {}},
      {{R, R, L}, {{2, 0}, {-1, 1}}},
      {{L, R, L, L, R}, {{0, 1}, {2, 4}, {3, -1}}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (bool r : c.right) shown += r ? 'R' : 'L';
    EXPECT_EQ(Control_CompactLines(c.right), c.lines) << shown;
  }
}

}  // namespace
