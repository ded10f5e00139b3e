// The combo box over a whole program: its rows follow the program's list as
// it grows, shrinks and moves or drops its separator, with item numbers
// shifted past the separator both ways; colour swatches; the closed box's
// value text, tool tip and colours (by pixels); a choice kept while it
// waits; the wheel; the popup timer; a changed label touching one row; and
// the drop-down delegate, which only a style without popup lists gets.
#include "render/control_combo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <optional>

#include "linefix.h"
#include "render/control_complete.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/program.h"

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;

class ControlComboTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LineProgram(false)));
  }
};

// The combo of record n with count items "i1" … (the program's numbers),
// shown in a window of 300 x 40.
Control_ComboBoxInstance& Combo(LineScene& scene, Natural n, unsigned count, unsigned count2 = 0) {
  scene.types[n] = 13;
  scene.children[n] = std::vector<Natural>(count, 0);
  scene.count2[n] = count2;
  if (!scene.labelat) scene.labelat = [](Natural, Natural d) { return "i" + std::to_string(d); };
  auto& combo = dynamic_cast<Control_ComboBoxInstance&>(scene.Create(n, 300, 40));
  EXPECT_TRUE(scene.HandOver());
  scene.calls.clear();
  return combo;
}

// The rows' texts, "-" for the separator.
std::vector<std::string> Rows(const QComboBox& combo) {
  std::vector<std::string> rows;
  for (int r = 0; r < combo.count(); r++)
    rows.push_back(Control_ComboBoxDelegate::IsSeparator(combo.model()->index(r, 0))
                       ? "-"
                       : combo.itemText(r).toStdString());
  return rows;
}

std::vector<std::string> Items(unsigned from, unsigned to) {
  std::vector<std::string> items;
  for (unsigned d = from; d <= to; d++) items.push_back("i" + std::to_string(d));
  return items;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One program list after another on the same combo: the separator comes,
// moves and goes, the list grows and shrinks at its end, and the program's
// current item lands on the row past the separator.
TEST_F(ControlComboTest, RowsFollowTheProgramsList) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    struct Step {
      unsigned n, S;
      Natural active;
      std::vector<std::string> rows;
      int current;
    };
    const std::vector<Step> steps = {
        {5, 2, 3, {"i1", "i2", "-", "i3", "i4", "i5"}, 3},
        {5, 2, 2, {"i1", "i2", "-", "i3", "i4", "i5"}, 1},
        {5, 3, 4, {"i1", "i2", "i3", "-", "i4", "i5"}, 4},
        // Count2 at or above the count: no separator.
        {5, 5, 4, {"i1", "i2", "i3", "i4", "i5"}, 3},
        {5, 1, 1, {"i1", "-", "i2", "i3", "i4", "i5"}, 0},
        {3, 7, 3, {"i1", "i2", "i3"}, 2},
        {7, 2, 7, {"i1", "i2", "-", "i3", "i4", "i5", "i6", "i7"}, 7},
        // Shrinking keeps the separator where its row stays.
        {4, 2, 0, {"i1", "i2", "-", "i3", "i4"}, -1},
        // An item beyond the list is no current item.
        {4, 2, 5, {"i1", "i2", "-", "i3", "i4"}, -1},
        {2, 0, 2, {"i1", "i2"}, 1},
        {0, 0, 1, {}, -1},
        // Above 750 items the limit of 1500 moves the separator up.
        {1400, 200, 101, Join(Join(Items(1, 100), {"-"}), Items(101, 1400)), 101},
        // Never more than 1500 items.
        {1600, 0, 0, Items(1, 1500), -1},
    };
    auto& combo = Combo(scene, 1, 0);
    for (size_t k = 0; k < steps.size(); k++) {
      const Step& step = steps[k];
      SCOPED_TRACE(std::to_string(k) + ": " + std::to_string(step.n) + " items, separator " +
                   std::to_string(step.S));
      scene.children[1] = std::vector<Natural>(step.n, 0);
      scene.count2[1] = step.S;
      scene.active[1] = step.active;
      scene.TouchAll(1);
      scene.Settle();
      EXPECT_THAT(Rows(combo), ElementsAreArray(step.rows));
      EXPECT_EQ(combo.currentIndex(), step.current);
      const auto dash = std::find(step.rows.begin(), step.rows.end(), "-");
      EXPECT_EQ(combo.separator, dash == step.rows.end() ? 0u : unsigned(dash - step.rows.begin()));
    }
  });
}

// A chosen row reaches the program as the item's number, less one past the
// separator; the separator row itself cannot be chosen.
TEST_F(ControlComboTest, AChoiceSendsTheItemNumber) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    auto& combo = Combo(scene, 2, 5, 2);
    ASSERT_THAT(Rows(combo), ElementsAre("i1", "i2", "-", "i3", "i4", "i5"));
    EXPECT_FALSE(combo.model()->flags(combo.model()->index(2, 0)) & Qt::ItemIsEnabled);
    for (int row : {4, 0, 1, 3, 5}) {
      combo.setCurrentIndex(row);
      combo.activated(row);
      scene.Settle();
    }
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (2,4)", "Control_ActiveChanged (2,1)",
                                           "Control_ActiveChanged (2,2)", "Control_ActiveChanged (2,3)",
                                           "Control_ActiveChanged (2,5)"));
    EXPECT_EQ(combo.edit.pendingchanges, 0u);
  });
}

// A refused choice waits: the program's item and value text stay out of the
// box meanwhile; once the choice is taken, or given up, they show again.
TEST_F(ControlComboTest, AWaitingChoiceKeepsTheUsersItem) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    for (bool giveup : {false, true}) {
      SCOPED_TRACE(giveup ? "given up" : "retried");
      const Natural n = giveup ? 4 : 3;
      scene.active[n] = 1;
      auto& combo = Combo(scene, n, 3);
      ASSERT_EQ(combo.currentIndex(), 0);
      ReservedMethod& method = *scene.methods["Control_ActiveChanged"];
      method.refuse = true;
      combo.setCurrentIndex(2);
      combo.activated(2);
      EXPECT_EQ(Gui::FailedEvents(), 1u);
      scene.active[n] = 2;
      scene.labels[n] = "chosen";
      scene.TouchAll(n);
      scene.Settle(3);
      EXPECT_EQ(combo.currentIndex(), 2);
      EXPECT_TRUE(combo.defaultvaluetext);
      if (giveup)
        EXPECT_TRUE(Gui::CancelFailedEvents());
      else
        method.refuse = false;
      scene.Settle();
      method.refuse = false;
      EXPECT_EQ(Gui::FailedEvents(), 0u);
      EXPECT_EQ(combo.currentIndex(), 1);
      EXPECT_EQ(combo.valuetext, "chosen");
      // Each offer of the waiting choice reaches the method.
      EXPECT_THAT(scene.Calls(), Each("Control_ActiveChanged (" + std::to_string(n) + ",3)"));
      EXPECT_FALSE(scene.Calls().empty());
    }
  });
}

// Swatches: an item colour of 0 shows nothing while no item has a colour;
// once one has, every item has a swatch (black for 0), and keeps it when the
// colours go again.
TEST_F(ControlComboTest, SwatchesComeWithTheFirstColourAndStay) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.sizehints[{5, 1}] = 0;
    auto& combo = Combo(scene, 5, 3, 1);
    auto swatch = [&combo](int row) { return combo.model()->index(row, 0).data(Qt::DecorationRole); };
    EXPECT_FALSE(swatch(0).isValid());
    EXPECT_FALSE(swatch(2).isValid());
    scene.sizehints[{5, 2}] = 0xff0000;
    scene.TouchAll(5);
    scene.Settle();
    ASSERT_THAT(Rows(combo), ElementsAre("i1", "-", "i2", "i3"));
    EXPECT_EQ(swatch(0).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(swatch(2).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(swatch(3).value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(swatch(1).isValid());
    scene.sizehints.clear();
    scene.TouchAll(5);
    scene.Settle();
    EXPECT_TRUE(combo.setcolors);
    EXPECT_EQ(swatch(2).value<QColor>(), QColor(Qt::black));
  });
}

// The number of pixels of the edit field whose colour is close to c.
int Near(const QImage& image, const QRect& r, QColor c) {
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++) {
      const QColor p = image.pixelColor(x, y);
      count +=
          std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60;
    }
  return count;
}

QRect EditField(QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = false;
  return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
}

// The closed box: the program's value text, present but empty, or absent
// (the current item's text); the colours of its style text, with no style
// sheet; the tool tip with the full text only when the text is cut.
TEST_F(ControlComboTest, TheClosedBoxShowsTheValueTextInItsColours) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.active[6] = 2;
    scene.styles[6] = "color: red; background: yellow;";
    scene.tooltips[6] = "Pick";
    scene.labelat = [](Natural, Natural d) {
      return d == 2 ? std::string("WWWWWWWW") : "i" + std::to_string(d);
    };
    auto& combo = Combo(scene, 6, 3);
    EXPECT_EQ(combo.styleSheet(), "");
    EXPECT_EQ(combo.labelcolor, QColor(Qt::red));
    EXPECT_EQ(combo.labelbackground, QColor(Qt::yellow));
    const QRect field = EditField(combo);
    const QImage shot = GuiApp_Grab(&combo, QDir::current().filePath("redonyellow.png"));
    // The field is yellow, with red text on it.
    EXPECT_GT(Near(shot, field, Qt::yellow), field.width() * field.height() / 2);
    EXPECT_GT(Near(shot, field, Qt::red), 20);
    EXPECT_EQ(combo.toolTip(), "Pick");

    struct Case {
      std::optional<std::string> label;
      int width;
      bool text;  // dark text pixels in the field
      const char* tooltip;
    };
    const Case cases[] = {
        {std::nullopt, 300, true, "Pick"},
        {"", 300, false, "Pick"},
        {"A value of the program's own", 300, true, "Pick"},
        {"A value of the program's own", 90, true, "Pick: A value of the program's own"},
    };
    scene.styles.erase(6);
    for (const Case& c : cases) {
      SCOPED_TRACE((c.label ? "\"" + *c.label + "\"" : "absent") + " at " + std::to_string(c.width));
      if (c.label)
        scene.labels[6] = *c.label;
      else
        scene.labels.erase(6);
      scene.TouchAll(6);
      scene.Settle();
      combo.window()->resize(c.width, 40);
      scene.Settle();
      // The box asks its window for a new layout by a posted event, which a
      // run's event loop delivers between steps: deliver it before the grab.
      QCoreApplication::processEvents();
      EXPECT_FALSE(combo.labelcolor.isValid());
      EXPECT_EQ(combo.defaultvaluetext, !c.label);
      const QImage plain = GuiApp_Grab(&combo, QDir::current().filePath("plain.png"));
      EXPECT_EQ(Near(plain, EditField(combo), Qt::black) > 10, c.text);
      EXPECT_EQ(combo.toolTip().toStdString(), c.tooltip);
    }
    // Without the program's tool tip a cut text is its own tip.
    scene.tooltips.erase(6);
    scene.TouchAll(6);
    scene.Settle();
    combo.repaint();
    EXPECT_EQ(combo.toolTip(), "A value of the program's own");
  });
}

// Style texts and the colours they give: only "color: " and "background: "
// count, each up to its ";"; "background-color: " gives the text colour.
TEST_F(ControlComboTest, OnlyTheTwoColoursOfTheStyleCount) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    struct Case {
      const char* style;
      QColor color, background;
    };
    const Case cases[] = {
        {"color: red; background: yellow;", Qt::red, Qt::yellow},
        {"background: #00ff00", QColor(), Qt::green},
        {"background-color: blue;", Qt::blue, QColor()},
        {"color: ; background: nonsense;", QColor(), QColor()},
        {"font-weight: bold;", QColor(), QColor()},
        {"", QColor(), QColor()},
    };
    auto& combo = Combo(scene, 7, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.style);
      scene.styles[7] = c.style;
      scene.TouchAll(7);
      scene.Settle();
      EXPECT_EQ(combo.labelcolor, c.color);
      EXPECT_EQ(combo.labelbackground, c.background);
      EXPECT_EQ(combo.styleSheet(), "");
    }
  });
}

// The wheel neither changes the item nor scrolls what is around the box;
// the popup timer opens the list once, however often it is restarted.
TEST_F(ControlComboTest, TheWheelChangesNothingAndTheTimerOpensTheList) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.active[8] = 2;
    auto& combo = Combo(scene, 8, 3);
    for (int delta : {-120, 120}) {
      QWheelEvent wheel(QPointF(10, 10), combo.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&combo, &wheel);
      EXPECT_TRUE(wheel.isAccepted());
    }
    scene.Settle();
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_THAT(scene.Calls(), ElementsAre());

    combo.StartPopupTimer();
    combo.StartPopupTimer();
    EXPECT_FALSE(combo.view()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo.view()->isVisible(); }, 10000));
    combo.hidePopup();
  });
}

// A changed label rewrites its one row: no other row's data changes, and no
// row comes or goes.
TEST_F(ControlComboTest, OneChangedLabelTouchesOneItem) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    std::string third = "third";
    scene.labelat = [&third](Natural, Natural d) { return d == 3 ? third : "i" + std::to_string(d); };
    scene.sizehints[{9, 1}] = 0x336699;
    scene.helpat[{9, 4}] = "star";
    auto& combo = Combo(scene, 9, 40, 2);
    QSignalSpy changed(combo.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(combo.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(combo.model(), &QAbstractItemModel::rowsRemoved);
    third = "renamed";
    scene.TouchAll(9);
    scene.Settle();
    ASSERT_EQ(combo.itemText(3), "renamed");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 3);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
  });
}

// The drop-down list's delegate: Fusion asks for a popup list and keeps
// Qt's; "Windows" gets ours, which draws the separator as a thin line
// across the list and shows an item too wide for the list as a tip.
TEST_F(ControlComboTest, TheDelegateComesOnlyWithAPlainList) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    auto& fusion = Combo(scene, 10, 3);
    EXPECT_EQ(dynamic_cast<Control_ComboBoxDelegate*>(fusion.view()->itemDelegate()), nullptr);

    const QString style = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create("Windows"));
    const std::string wide(80, 'W');
    scene.labelat = [&wide](Natural, Natural d) { return d == 3 ? wide : "i" + std::to_string(d); };
    auto& combo = Combo(scene, 11, 3, 1);
    auto* delegate = dynamic_cast<Control_ComboBoxDelegate*>(combo.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_THAT(Rows(combo), ElementsAre("i1", "-", "i2", std::string(80, 'W')));
    combo.showPopup();
    QAbstractItemView& view = *combo.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    const int frame = combo.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &combo);
    const QRect line = view.visualRect(combo.model()->index(1, 0));
    EXPECT_EQ(line.height(), frame);
    EXPECT_GT(view.visualRect(combo.model()->index(0, 0)).height(), frame);
    const QImage shot = GuiApp_Grab(view.window(), QDir::current().filePath("windowslist.png"));
    const QPoint at = view.viewport()->mapTo(view.window(), line.topLeft());
    // The style's grey line along the separator row, on the list's white.
    int drawn = 0;
    for (int y = at.y(); y < at.y() + line.height(); y++)
      for (int x = at.x() + 2; x < at.x() + view.viewport()->width() - 2; x++) {
        const int grey = qGray(shot.pixel(x, y));
        drawn += grey > 60 && grey < 230;
      }
    EXPECT_GT(drawn, view.viewport()->width() / 2);

    // A tip for the wide item only, with its whole text.
    auto tip = [&view, &combo](int row) {
      QToolTip::hideText();
      const QPoint pos = view.visualRect(combo.model()->index(row, 0)).center();
      QHelpEvent help(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
      QApplication::sendEvent(view.viewport(), &help);
      return help.isAccepted() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tip(3), wide);
    EXPECT_EQ(tip(0), "");
    combo.hidePopup();
    QApplication::setStyle(style);
  });
}

}  // namespace
