// Menus over a whole program: a main window with a menu bar and two tool
// bars (drawn, spacers measured), the reconciliation of items with the
// program's list, lazy items with counted reads, check marks, visibility,
// the two-line text of follow-style tool buttons and a self-containing
// menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QWhatsThis>
#include <memory>

#include "menufix.h"
#include "render/menu_state.h"
#include "render/screen.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The model program with the optional "Menu_DontCommit" bound.
class MenuTest : public ModelProgramTest {
 protected:
  void SetUp() override {
    ModelProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), MenuScript_Program()));
  }
};

// A main window with the menu bar of record 1, a top tool bar of record 2
// and a left one of record 3, shown at a fixed size.
struct Shown {
  std::unique_ptr<QMainWindow> window;
  QMenuBar* bar = nullptr;
  QToolBar* top = nullptr;
  QToolBar* left = nullptr;
  QLineEdit* editor = nullptr;

  Shown(ModelProgram& p, QSize size = QSize(480, 320)) : window(std::make_unique<QMainWindow>()) {
    bar = Menu::CreateMenuBar(p.Menu(1), window.get());
    window->setMenuBar(bar);
    top = Menu::CreateToolBar(p.Menu(2), window.get(), false);
    window->addToolBar(Qt::TopToolBarArea, top);
    left = Menu::CreateToolBar(p.Menu(3), window.get(), true);
    window->addToolBar(Qt::LeftToolBarArea, left);
    editor = new QLineEdit(window.get());
    window->setCentralWidget(editor);
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
};

Menu_Instance& Instance(QWidget* widget) { return *dynamic_cast<Menu_Instance*>(widget); }

QWidget* Shows(QToolBar* bar, size_t at) { return bar->widgetForAction(bar->actions().at(qsizetype(at))); }

// Record 1: a menu bar "File" (10, a submenu of 11 and 12) and "Edit" (13).
// Record 2: "New" (20), a spacer of hint 0 (21), "Last" (22). Record 3:
// "Up" (30), a spacer of hint 2 (31), "Down" (32).
void ThreeBars(MenuScript& m) {
  m[1] = {.items = {10, 13}};
  m[10] = {.text = "File", .items = {11, 12}, .submenu = true};
  m[11] = {.text = "Open", .shortcut = "Ctrl+O"};
  m[12] = {.text = "Quit"};
  m[13] = {.text = "Edit"};
  m[2] = {.items = {20, 21, 22}};
  m[20] = {.text = "New"};
  m[21] = {.count = 0, .separator = std::nullopt};
  m[22] = {.text = "Last"};
  m[3] = {.items = {30, 31, 32}};
  m[30] = {.text = "Up"};
  m[31] = {.count = 2, .separator = std::nullopt};
  m[32] = {.text = "Down"};
}

TEST_F(MenuTest, AMainWindowShowsItsBarAndToolBarsWithTheirSpacers) {
  const std::string png = PathOf("window.png");
  ModelProgram_Run([png](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    p.Start();
    Shown shown(p);
    EXPECT_THAT(MenuScript_Texts(shown.bar), ElementsAre("File", "Edit"));
    EXPECT_THAT(MenuScript_Texts(shown.top), ElementsAre("New", "_", "Last"));
    EXPECT_THAT(MenuScript_Texts(shown.left), ElementsAre("Up", "_", "Down"));
    EXPECT_TRUE(shown.top->isVisible());
    EXPECT_FALSE(shown.top->isMovable());
    EXPECT_FALSE(shown.top->isFloatable());
    EXPECT_EQ(shown.left->orientation(), Qt::Vertical);
    const QImage image = GuiApp_Grab(shown.window.get(), QString::fromStdString(png));
    EXPECT_EQ(image.size(), QSize(480, 320));

    // Hint 0: "Last" at the bar's far end, the bar's own colour across the gap.
    QWidget* first = Shows(shown.top, 0);
    QWidget* last = Shows(shown.top, 2);
    const QRect bar = shown.top->geometry();
    const QRect lastat(last->mapTo(shown.window.get(), QPoint(0, 0)), last->size());
    const QRect firstat(first->mapTo(shown.window.get(), QPoint(0, 0)), first->size());
    EXPECT_GT(lastat.left(), bar.center().x());
    EXPECT_LE(bar.right() - lastat.right(), 12);
    const QColor background = image.pixelColor(firstat.right() + 8, firstat.center().y());
    for (int x = firstat.right() + 8; x < lastat.left() - 8; x += 7)
      EXPECT_EQ(image.pixelColor(x, firstat.center().y()), background) << x;

    // Hint 2 in the vertical bar: 2 x 2 x the icon size and one spacing.
    QStyle* style = shown.left->style();
    const int icon = style->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, shown.left);
    const int spacing = style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, shown.left);
    QWidget* spacer = Shows(shown.left, 1);
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->height(), 4 * icon + spacing);
    EXPECT_EQ(spacer->sizeHint(), QSize(0, 4 * icon + spacing));
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    EXPECT_EQ(Shows(shown.left, 2)->y() - (Shows(shown.left, 0)->geometry().bottom() + 1),
              4 * icon + 3 * spacing);
    EXPECT_EQ(Menu_SpacerSize(1, style, shown.left), 2 * icon);
    EXPECT_EQ(Menu_SpacerSize(0, style, shown.left), 0);
  });
}

// The program's list against the shown one: kept instances keep their
// actions, the order always follows the program.
TEST_F(MenuTest, ItemsAreReconciledWithTheProgramsList) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    for (Natural r = 40; r <= 50; r++) (*m)[r] = {.text = "t" + std::to_string(r)};
    p.Start();
    Shown shown(p);
    Menu_Instance& bar = Instance(shown.top);
    struct Case {
      const char* what;
      std::vector<Natural> from, to;
      std::vector<Natural> kept;  // records whose actions stay
    };
    const Case cases[] = {
        {"swap", {40, 41, 42}, {40, 42, 41}, {40, 42}},
        {"twice", {40, 41}, {41, 40, 41, 0, 42}, {41}},
        {"front", {40, 41}, {42, 40, 41}, {40, 41}},
        {"middle", {40, 41}, {40, 42, 41}, {40, 41}},
        {"back", {40, 41}, {40, 41, 42}, {40, 41}},
        {"all removed", {40, 41, 42}, {}, {}},
        {"all new", {40}, {43, 44}, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      (*m)[2].items = c.from;
      m->Changed(2);
      p.Settle();
      std::map<Natural, QAction*> before;
      for (Menu_ActionInstance* item : bar.actions) before[item->GetRecno()->GetNatural()] = item->ToAction();
      (*m)[2].items = c.to;
      m->Changed(2);
      p.Settle();
      std::vector<std::string> expected;
      std::vector<Natural> seen;
      for (Natural r : c.to)
        if (r && std::find(seen.begin(), seen.end(), r) == seen.end()) {
          seen.push_back(r);
          expected.push_back("t" + std::to_string(r));
        }
      EXPECT_THAT(MenuScript_Texts(shown.top), ElementsAreArray(expected));
      ASSERT_EQ(bar.actions.size(), seen.size());
      for (size_t i = 0; i < seen.size(); i++) {
        const Natural r = seen[i];
        EXPECT_EQ(bar.actions[i]->GetRecno()->GetNatural(), r);
        const bool kept = std::find(c.kept.begin(), c.kept.end(), r) != c.kept.end();
        EXPECT_EQ(bar.actions[i]->ToAction() == before[r], kept) << r;
      }
    }
  });
}

TEST_F(MenuTest, AMenuShowsAtMostFiveHundredItems) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    (*m)[5] = {.items = std::vector<Natural>(501, 0)};
    for (Natural i = 0; i < 501; i++) {
      (*m)[5].items[i] = 1000 + i;
      (*m)[1000 + i] = {.text = std::to_string(i)};
    }
    p.Start();
    std::unique_ptr<Menu_MenuInstance> menu(Menu::CreateMenu(p.Menu(5), nullptr));
    EXPECT_EQ(menu->Menu_Instance::actions.size(), 500u);
    EXPECT_EQ(Menu::Q(menu.get())->actions().size(), 500);
    EXPECT_EQ(m->itemat->ReadsOf("(5,501)"), 0);
    EXPECT_EQ(Menu::MenuRecno(menu.get())->GetNatural(), 5u);
  });
}

// A closed submenu reads its items' displayed properties when it opens;
// their shortcuts work meanwhile.
TEST_F(MenuTest, AClosedSubmenuReadsItsItemsWhenItOpens) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    p.Start();
    Shown shown(p);
    Menu_Instance& bar = Instance(shown.bar);
    Menu_MenuInstance* file = bar.actions.at(0)->submenu;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(m->text->ReadsOf("10"), 1);  // the bar's item: at once
    EXPECT_EQ(m->text->ReadsOf("11"), 0);
    EXPECT_EQ(m->shortcut->ReadsOf("11"), 1);
    QAction* open = file->Menu_Instance::actions.at(0)->ToAction();
    EXPECT_TRUE(file->Menu_Instance::actions.at(0)->needsupdate);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    (*m)[11].text = "Open again";
    m->Changed(11);
    p.Settle();
    EXPECT_EQ(m->text->ReadsOf("11"), 0);
    EXPECT_EQ(m->shortcut->ReadsOf("11"), 2);

    shown.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown.window.get()));
    QTest::keyClick(shown.window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(m->consume->calls, ElementsAre("11"));

    file->popup(shown.window->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(file->isvisible);
    EXPECT_EQ(m->text->ReadsOf("11"), 1);
    EXPECT_EQ(open->text(), "Open again");
    EXPECT_FALSE(file->Menu_Instance::actions.at(0)->needsupdate);
    // Open, a change is read at the next step.
    (*m)[12].text = "Leave";
    m->Changed(12);
    p.Settle();
    EXPECT_EQ(file->Menu_Instance::actions.at(1)->ToAction()->text(), "Leave");
    file->hide();
    EXPECT_FALSE(file->isvisible);
  });
}

TEST_F(MenuTest, CheckMarksVisibilityAndTheDefaultItem) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    (*m)[2].items = {20, 22, 23};
    (*m)[20].checked = std::nullopt;
    (*m)[22].checked = false;
    (*m)[23] = {.text = "On", .checked = true, .enabled = false, .isdefault = true, .tooltip = "Tip"};
    p.Start();
    Shown shown(p);
    Menu_Instance& top = Instance(shown.top);
    struct Case {
      size_t at;
      bool checkable, checked, enabled;
      int weight;
    };
    for (const Case& c : {Case{0, false, false, true, 400}, Case{1, true, false, true, 400},
                          Case{2, true, true, false, 900}}) {
      QAction* action = MenuScript_Action(top, c.at);
      EXPECT_EQ(action->isCheckable(), c.checkable) << c.at;
      EXPECT_EQ(action->isChecked(), c.checked) << c.at;
      EXPECT_EQ(action->isEnabled(), c.enabled) << c.at;
      EXPECT_EQ(action->font().weight(), c.weight) << c.at;
      EXPECT_EQ(action->menuRole(), QAction::NoRole);
    }
    auto* on = static_cast<QToolButton*>(Shows(shown.top, 2));
    EXPECT_EQ(on->styleSheet(), "QToolButton { font: bold; }");
    EXPECT_EQ(on->toolTip(), "Tip");
    EXPECT_FALSE(on->isEnabled());
    EXPECT_TRUE(on->autoRaise());
    EXPECT_EQ(on->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Shows(shown.top, 0)->styleSheet(), "");
    // Help is read only in what's-this mode: entering it reads every item
    // again.
    EXPECT_EQ(m->help->reads.size(), 0u);
    (*m)[20].help = "What it makes";
    Screen::EnterWhatsThis();
    p.Settle();
    EXPECT_EQ(MenuScript_Action(top, 0)->whatsThis(), "What it makes");
    EXPECT_EQ(m->help->ReadsOf("20"), 1);
    QWhatsThis::leaveWhatsThisMode();

    // A tool bar hides with its "Menu_Visible", a menu bar does not; an
    // item hides with its own, its tool button too.
    (*m)[1].visible = false;
    (*m)[2].visible = false;
    (*m)[30].visible = false;
    for (Natural r : {1, 2, 30}) m->Changed(r);
    p.Settle();
    EXPECT_FALSE(shown.top->isVisible());
    EXPECT_TRUE(shown.bar->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shows(shown.left, 0)->isVisible(); }, 5000));
    EXPECT_FALSE(MenuScript_Action(Instance(shown.left), 0)->isVisible());
    (*m)[2].visible = true;
    m->Changed(2);
    p.Settle();
    EXPECT_TRUE(shown.top->isVisible());
  });
}

// Follow-style tool buttons in a main window: while the first line is too
// wide and has a space, its last word moves to the second line.
TEST_F(MenuTest, AFollowStyleButtonSplitsItsTextInTwoLines) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    (*m)[20].text = "Open the file";
    p.Start();
    const QFontMetrics metrics(QApplication::font());
    auto w = [&](const char* text) { return metrics.horizontalAdvance(QString::fromLatin1(text)); };
    struct Case {
      const char* text;
      int width;
      const char* expected;
    };
    const Case cases[] = {
        {"Open the file", w("Open the file") + 2, "Open the file\n"},
        {"Open the file", w("Open the") + 2, "Open the\nfile"},
        {"Open the file", w("Open") + 2, "Open\nthe\xE2\x80\xA6"},  // the second line elided
        {"Openthefile", w("Open"), ""},                             // no space: elided, second line empty
    };
    for (const Case& c : cases) {
      const QString got = Menu_TwoLineText(QString::fromLatin1(c.text), metrics, c.width);
      if (*c.expected) {
        EXPECT_EQ(got.toStdString(), c.expected) << c.width;
      } else {
        EXPECT_TRUE(got.endsWith(QLatin1Char('\n'))) << got.toStdString();
        EXPECT_TRUE(got.contains(QChar(0x2026))) << got.toStdString();
      }
    }
    // In a main window the button is sized for the two lines.
    Shown shown(p);
    auto* button = static_cast<QToolButton*>(Shows(shown.top, 0));
    const int oneline = button->sizeHint().height();
    shown.top->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonFollowStyle);
    button->resize(w("Open the") + 6 + 2, button->height());
    EXPECT_GE(button->sizeHint().height(), 2 * button->fontMetrics().height());
    EXPECT_GT(button->sizeHint().height(), oneline);
  });
}

// "Menu_File" holds the icon's image bytes. An open menu lays out all its
// items again on any change of one, so reading the same values again must
// change nothing.
TEST_F(MenuTest, AnItemShowsItsImageBytesAndRereadsChangeNothing) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray png = GuiApp_Png(red);
    (*m)[11].icon = png.toStdString();
    (*m)[20].icon = png.toStdString();
    p.Start();
    Shown shown(p);
    QAction* tool = MenuScript_Action(Instance(shown.top), 0);
    ASSERT_FALSE(tool->icon().isNull());
    EXPECT_EQ(tool->icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::red).rgb());
    EXPECT_TRUE(MenuScript_Action(Instance(shown.top), 2)->icon().isNull());

    Menu_MenuInstance* file = Instance(shown.bar).actions.at(0)->submenu;
    file->popup(shown.window->mapToGlobal(QPoint(20, 20)));
    QAction* open = file->Menu_Instance::actions.at(0)->ToAction();
    ASSERT_FALSE(open->icon().isNull());
    QSignalSpy changes(open, &QAction::changed);
    m->Changed(11);
    p.Settle();
    EXPECT_EQ(m->icon->ReadsOf("11"), 2);
    EXPECT_EQ(changes.count(), 0);

    (*m)[11].icon.clear();
    m->Changed(11);
    p.Settle();
    EXPECT_TRUE(open->icon().isNull());
    EXPECT_EQ(changes.count(), 1);
    file->hide();
  });
}

// A menu that is one of its own ancestors gets an empty submenu, and one
// warning.
TEST_F(MenuTest, AMenuContainingItselfShowsAnEmptySubmenu) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = MenuScript_Fake(p);
    ThreeBars(*m);
    (*m)[10].items = {11, 10};
    p.Start();
    Shown shown(p);
    Menu_MenuInstance* file = Instance(shown.bar).actions.at(0)->submenu;
    ASSERT_EQ(file->Menu_Instance::actions.size(), 2u);
    Menu_MenuInstance* self = file->Menu_Instance::actions.at(1)->submenu;
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(self->cyclic);
    EXPECT_TRUE(self->Menu_Instance::actions.empty());
    EXPECT_EQ(file->Menu_Instance::actions.at(1)->ToAction()->menu(), self);
    Menu::UpdateAll();
    p.Settle();
    int warnings = 0;
    for (const std::string& w : LoggedWarnings())
      warnings += w == "Menu 10 is one of its own ancestors: its submenu stays empty";
    EXPECT_EQ(warnings, 1);
  });
}

}  // namespace
