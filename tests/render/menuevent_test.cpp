// Menus taking the user's actions: a tool button's click runs
// "Menu_Consume", the focus moves out and back unless "Menu_DontCommit",
// a refused method runs at a later step, a key for a deleted item is
// thrown out, a method that stops its own window, what's-this links, tool
// tips, the disabled tool button's arrow, and the tray icon's menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWhatsThisClickedEvent>
#include <csignal>
#include <memory>

#include "main/run.h"
#include "main/runstate.h"
#include "menufix.h"
#include "render/gui.h"
#include "render/menu_state.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::Contains;
using testing::ElementsAre;

// The model program with the optional "Menu_DontCommit" bound.
class MenuEventTest : public ModelProgramTest {
 protected:
  void SetUp() override {
    ModelProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), MenuScript_Program()));
  }
};

// A main window with the tool bar of record 2 ("New" 20, "Last" 22) over a
// line edit that has the focus.
struct Window {
  QPointer<QMainWindow> window;
  QToolBar* bar = nullptr;
  QLineEdit* editor = nullptr;

  explicit Window(ModelProgram& p) : window(new QMainWindow()) {
    bar = Menu::CreateToolBar(p.Menu(2), window, false);
    window->addToolBar(bar);
    editor = new QLineEdit(window);
    window->setCentralWidget(editor);
    window->resize(320, 200);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    editor->setFocus();
  }
  ~Window() { delete window.data(); }
  QToolButton* Button(int at) {
    return qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().at(at)));
  }
  Menu_ActionInstance* Item(size_t at) { return dynamic_cast<Menu_Instance*>(bar)->actions.at(at); }
};

std::shared_ptr<MenuScript> Script(ModelProgram& p) {
  auto m = MenuScript_Fake(p);
  (*m)[2] = {.items = {20, 22}};
  (*m)[20] = {.text = "New"};
  (*m)[22] = {.text = "Last", .dontcommit = true};
  return m;
}

// Focus changes of a widget, in order.
class FocusLog : public QObject {
 public:
  explicit FocusLog(QWidget* widget) { widget->installEventFilter(this); }
  std::vector<std::string> seen;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) seen.push_back("in");
    if (event->type() == QEvent::FocusOut) seen.push_back("out");
    return false;
  }
};

TEST_F(MenuEventTest, AClickedToolButtonRunsTheMethodAndCommitsTheEditor) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    (*m)[20].checked = false;
    p.Start();
    Window w(p);
    ASSERT_TRUE(w.editor->hasFocus());
    FocusLog log(w.editor);
    // The method toggles the check mark, which is read again after it ran.
    m->consume->during = [&](const Recno_Ref& r) {
      m->consume->calls.push_back(ModelProgram_Text(r));
      (*m)[20].checked = true;
    };
    QTest::mouseClick(w.Button(0), Qt::LeftButton);
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(m->consume->calls, ElementsAre("20"));
    EXPECT_THAT(log.seen, ElementsAre("out", "in"));
    EXPECT_TRUE(w.editor->hasFocus());
    EXPECT_TRUE(w.Item(0)->ToAction()->isChecked());
    EXPECT_FALSE(w.Item(0)->inconsume);
    // "Menu_DontCommit" true: the editor keeps the focus.
    log.seen.clear();
    QTest::mouseClick(w.Button(1), Qt::LeftButton);
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(m->consume->calls, ElementsAre("20", "22"));
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(m->dontcommit->statics, 2);
  });
}

// Triggered during an update (a read of the program), the method cannot run:
// the key waits and runs at the next step of the facade.
TEST_F(MenuEventTest, AMethodRefusedDuringAnUpdateRunsAtTheNextStep) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    p.Start();
    Window w(p);
    QAction* last = w.Item(1)->ToAction();
    bool fired = false;
    m->text->value = [&, text = m->text->value](const Recno_Ref& r) {
      if (r->GetNatural() == 20 && !fired) {
        fired = true;
        EXPECT_TRUE(Menu::InUpdate());
        last->trigger();
      }
      return text(r);
    };
    Menu::UpdateAll();
    Run::ResetStepTime();
    Menu::Step();
    ASSERT_TRUE(fired);
    EXPECT_TRUE(m->consume->calls.empty());
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    // Its retry may be refused too on a loaded machine.
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(m->consume->calls, ElementsAre("22"));
    EXPECT_EQ(Gui::FailedEvents(), 0u);
  });
}

TEST_F(MenuEventTest, AKeyForADeletedItemIsThrownOut) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    p.Start();
    Window w(p);
    m->consume->refuse = true;
    QTest::mouseClick(w.Button(0), Qt::LeftButton);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    (*m)[2].items = {22};
    m->Changed(2);
    p.Settle();
    EXPECT_EQ(dynamic_cast<Menu_Instance*>(w.bar)->actions.size(), 1u);
    m->consume->refuse = false;
    p.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_THAT(LoggedWarnings(), Contains("Throwing out key TRIGGER for 20"));
  });
}

// "Gui::Stop" on the item's own window deletes it later, once the method
// returned.
TEST_F(MenuEventTest, AMethodThatStopsItsOwnWindowOutlivesIt) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    p.Start();
    Window w(p);
    m->consume->during = [&](const Recno_Ref&) { w.window->deleteLater(); };
    QTest::mouseClick(w.Button(0), Qt::LeftButton);
    ASSERT_TRUE(p.HandOver());
    ASSERT_FALSE(w.window.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.window.isNull());
    EXPECT_TRUE(Menu_state.foundry->All().empty());
  });
}

TEST_F(MenuEventTest, DeletingAnItemWhileItConsumesIsFatal) {
  ModelProgram_Die(
      [](ModelProgram& p) {
        auto m = Script(p);
        p.Start();
        Window w(p);
        m->consume->during = [&](const Recno_Ref&) { delete w.window.data(); };
        QTest::mouseClick(w.Button(0), Qt::LeftButton);
        p.HandOver();
      },
      "Error #7me904\n");
}

// A what's-this link clicked in a menu, an item or a tool bar becomes the
// program's remote invocation "FOLLOW".
TEST_F(MenuEventTest, AWhatsThisLinkReachesTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    (*m)[5] = {.items = {20}};
    p.Start();
    Window w(p);
    std::unique_ptr<Menu_MenuInstance> menu(Menu::CreateMenu(p.Menu(5), w.window));
    // Outside the event loop the shell queues the invocation for its step.
    ASSERT_FALSE(Run::Running());
    const std::string follow = std::string("FOLLOW\0tenvale:open?x=1\0", 24);
    for (QObject* target : std::initializer_list<QObject*>{menu.get(), w.bar, w.Item(0)->ToAction()}) {
      Run_state.remoteinvokes.clear();
      QWhatsThisClickedEvent click(QStringLiteral("tenvale:open?x=1"));
      EXPECT_TRUE(QCoreApplication::sendEvent(target, &click));
      EXPECT_THAT(Run_state.remoteinvokes, ElementsAre(follow));
    }
  });
}

// A menu shows an item's tool tip where it says more than its text.
TEST_F(MenuEventTest, AMenuShowsToolTipsThatSayMore) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    (*m)[5] = {.items = {20, 22}};
    (*m)[20].tooltip = "Makes a new one";
    p.Start();
    std::unique_ptr<Menu_MenuInstance> menu(Menu::CreateMenu(p.Menu(5), nullptr));
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    const QRect first = menu->actionGeometry(Menu::Q(menu.get())->actions().at(0));
    QHelpEvent tip(QEvent::ToolTip, first.center(), menu->mapToGlobal(first.center()));
    QCoreApplication::sendEvent(menu.get(), &tip);
    EXPECT_EQ(QToolTip::text(), "Makes a new one");
    const QRect second = menu->actionGeometry(Menu::Q(menu.get())->actions().at(1));
    QHelpEvent none(QEvent::ToolTip, second.center(), menu->mapToGlobal(second.center()));
    QCoreApplication::sendEvent(menu.get(), &none);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    menu->hide();
  });
}

// A disabled item keeps its submenu: a press on its tool button's arrow
// opens it.
TEST_F(MenuEventTest, ADisabledToolButtonsArrowOpensItsSubmenu) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    (*m)[20] = {.text = "Open", .items = {22}, .submenu = true, .enabled = false};
    p.Start();
    Window w(p);
    QToolButton* button = w.Button(0);
    ASSERT_FALSE(button->isEnabled());
    ASSERT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    Menu_MenuInstance* submenu = w.Item(0)->submenu;
    bool opened = false;
    QTimer::singleShot(0, [&] {
      opened = submenu->isVisible();
      submenu->hide();
    });
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
    EXPECT_TRUE(opened);
    // Elsewhere the disabled button does nothing.
    opened = false;
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, button->height() / 2));
    EXPECT_FALSE(submenu->isVisible());
    ASSERT_TRUE(p.HandOver());
    EXPECT_TRUE(m->consume->calls.empty());
  });
}

// The tray icon's menu: one instance, replaced with its record, gone at the
// stop.
TEST_F(MenuEventTest, TheTrayMenuKeepsOneInstance) {
  ModelProgram_Run([](ModelProgram& p) {
    auto m = Script(p);
    (*m)[5] = {.items = {20}};
    (*m)[6] = {.items = {22, 20}};
    p.Start();
    auto menus = [] {
      std::vector<Natural> shown;
      for (Visual_Instance* i : Menu_state.foundry->All())
        if (auto* menu = dynamic_cast<Menu_MenuInstance*>(i)) shown.push_back(menu->GetRecno()->GetNatural());
      return shown;
    };
    ASSERT_NE(GuiShell_settingshooks.traymenu, nullptr);
    QMenu* first = GuiShell_settingshooks.traymenu(p.Menu(5));
    EXPECT_EQ(first->actions().size(), 1);
    QMenu* second = GuiShell_settingshooks.traymenu(p.Menu(6));
    EXPECT_THAT(menus(), ElementsAre(6u));
    EXPECT_EQ(second->actions().size(), 2);
    EXPECT_EQ(second->parent(), nullptr);
    // At the stop, before the records are saved.
    Run_ModuleHooks& table = Run_ModuleTable();
    auto at = std::find(table.stop.begin(), table.stop.end(), &Menu::Stop);
    table.stop.insert(at + 1, [] { EXPECT_TRUE(Menu_state.foundry->All().empty()); });
  });
}

}  // namespace
