// The message box and the progress dialog over a whole program: buttons and
// icon by the flags, the keys their buttons, keyboard and close send to
// "Window_CloseRequested", the texts shown all together or not at all, the
// opening time-out, and the progress dialog's show, values and cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "main/run.h"
#include "render/gui.h"
#include "render/window.h"
#include "render/window_message.h"
#include "render/window_progress.h"
#include "render/window_state.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/windowfix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;

// The optional names the dialogs read.
const char DIALOGNODES[] = R"(bind "Window_DetailedText" (NULL_COLUMN window string)
bind "Window_ButtonText" (NULL_COLUMN window_natural string)
bind "Window_Style" (NULL_COLUMN window string)
)";

std::string DialogProgram() {
  std::string text = WindowProgram();
  ReplaceOnce(text, "bind \"main\"", std::string(DIALOGNODES) + "bind \"main\"");
  return text;
}

// The windows' scene with the dialogs' columns as maps by record number.
class DialogScene : public WindowScene {
 public:
  explicit DialogScene(ModelProgram& program) : WindowScene(program) {
    textcolumn = &program.Fake(Window_textcolumn);
    ReservedColumn_Texts(*textcolumn, texts);
    informativecolumn = &program.Fake(Window_informativetextcolumn);
    ReservedColumn_Texts(*informativecolumn, informatives);
    detailedcolumn = &program.Fake(Window_detailedtextcolumn);
    ReservedColumn_Texts(*detailedcolumn, details);
    maximumcolumn = &program.Fake(Window_maximumcolumn);
    ReservedColumn_Naturals(*maximumcolumn, maximums);
    valuecolumn = &program.Fake(Window_valuecolumn);
    ReservedColumn_Naturals(*valuecolumn, values);
    buttoncolumn = &program.Fake(Window_buttontextcolumn);
    buttoncolumn->value = [this](const Recno_Ref& r) {
      auto at = buttons.find({Number(r->GetHead()), Number(r->GetTail())});
      if (at == buttons.end()) return Recno_Ref();
      return buttoncolumn->values->CreateString(String(at->second.data(), uint32_t(at->second.size())));
    };
    closerequested = methods["Window_CloseRequested"];
  }

  Recno_Ref Record(Natural n) { return WindowRecord(n); }
  // Main window 1 whose close asks message box 2 first.
  void AskBeforeClosing() {
    windowflags[1] = 0x1;
    closemessage[1] = 2;
    windowflags[2] = 0x80 | 0x100;
  }
  // Opens record n as "Gui::Start" does, nothing run after.
  QWidget* OpenNow(Natural n) {
    AutoUnlocker<String> frame;
    QWidget* widget =
        Window::Create(Record(n), WINDOW_NONE, WINDOW_NONE, WINDOW_NONE, WINDOW_NONE, 0, nullptr);
    EXPECT_NE(widget, nullptr);
    return widget;
  }
  Window_MessageBoxInstance& OpenBox(Natural n) {
    return *dynamic_cast<Window_MessageBoxInstance*>(OpenNow(n));
  }
  Window_ProgressDialogInstance& OpenProgress(Natural n) {
    return *dynamic_cast<Window_ProgressDialogInstance*>(OpenNow(n));
  }
  // Steps, the event loop's queue, steps again.
  void Settle() {
    ControlScene::Settle();
    QCoreApplication::processEvents();
    ControlScene::Settle();
  }
  // Marks every dialog column of record n changed.
  void TouchWindow(Natural n) {
    for (ReservedColumn* c : {flagscolumn, hiddencolumn, titlecolumn, textcolumn, informativecolumn,
                              detailedcolumn, maximumcolumn, valuecolumn})
      c->Changed(std::to_string(n));
    for (Natural bit : {32, 64, 128, 256, 512})
      buttoncolumn->Changed("(" + std::to_string(n) + "," + std::to_string(bit) + ")");
  }
  // The keys "Window_CloseRequested" got ("(1,Y)"), and none since.
  std::vector<std::string> TakeCalls() {
    const std::string prefix = "Window_CloseRequested ";
    std::vector<std::string> keys;
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) keys.push_back(call.substr(prefix.size()));
    calls.clear();
    return keys;
  }

  std::map<Natural, Natural> maximums, values;
  std::map<Natural, std::string> texts, informatives, details;
  std::map<std::pair<Natural, Natural>, std::string> buttons;  // (record, bit)
  ReservedColumn *textcolumn, *informativecolumn, *detailedcolumn, *maximumcolumn, *valuecolumn,
      *buttoncolumn;
  ReservedMethod* closerequested;
};

class WindowDialogTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), DialogProgram()));
  }
};

std::set<QMessageBox::StandardButton> Buttons(const QMessageBox& box) {
  std::set<QMessageBox::StandardButton> shown;
  for (QAbstractButton* b : box.buttons()) shown.insert(box.standardButton(b));
  return shown;
}

// ---------------------------------------------------------------- message box

TEST_F(WindowDialogTest, AMessageBoxTakesItsButtonsAndIconFromTheFlags) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    using B = QMessageBox;
    struct Case {
      Natural flags;
      std::set<QMessageBox::StandardButton> buttons;
      QMessageBox::StandardButton preferred;  // the default button
      QMessageBox::Icon icon;
    } cases[] = {
        // Qt gives a box without buttons its Ok when shown.
        {0, {B::Ok}, B::NoButton, B::Warning},
        {0x20, {B::Ok}, B::Ok, B::Warning},
        {0x20 | 0x80, {B::Ok, B::Yes}, B::Yes, B::Warning},
        {0x80 | 0x100 | 0x400, {B::Yes, B::No}, B::Yes, B::Information},
        {0x40 | 0x200 | 0x400, {B::Cancel, B::YesToAll}, B::NoButton, B::Information},
        // The main-window and progress bits are not the box's.
        {0x20 | 0x4 | 0x2, {B::Ok}, B::Ok, B::Warning},
    };
    Natural n = 1;
    for (const Case& c : cases) scene.windowflags[n++] = c.flags;
    p.Start();
    n = 1;
    for (const Case& c : cases) {
      Window_MessageBoxInstance& box = scene.OpenBox(n++);
      EXPECT_EQ(Buttons(box), c.buttons) << c.flags;
      if (c.flags != 0) {
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.preferred) << c.flags;
      }
      EXPECT_EQ(box.icon(), c.icon) << c.flags;
      EXPECT_EQ(box.windowModality(), Qt::WindowModal) << c.flags;
    }
    scene.Settle();
    // What the icons look like: the information sign is blue, the warning
    // sign yellow.
    auto tint = [](QMessageBox& box, const char* file) {
      QLabel* icon = box.findChild<QLabel*>("qt_msgboxex_icon_label");
      EXPECT_NE(icon, nullptr);
      const QImage picture = GuiApp_Grab(&box, file);
      long r = 0, g = 0, b = 0;
      const QRect area = icon ? icon->geometry() : QRect();
      for (int y = area.top(); y <= area.bottom(); y++)
        for (int x = area.left(); x <= area.right(); x++) {
          QColor c = picture.pixelColor(x, y);
          if (c.saturation() < 80) continue;
          r += c.red();
          g += c.green();
          b += c.blue();
        }
      return std::tuple<long, long, long>(r, g, b);
    };
    auto [wr, wg, wb] =
        tint(*dynamic_cast<QMessageBox*>(Window_Find(scene.Record(2))->Widget()), "warning.png");
    auto [ir, ig, ib] =
        tint(*dynamic_cast<QMessageBox*>(Window_Find(scene.Record(4))->Widget()), "information.png");
    EXPECT_GT(wr + wg, 4 * wb) << "warning: yellow";
    EXPECT_GT(ib, ir) << "information: blue";
  });
}

TEST_F(WindowDialogTest, EveryMessageBoxActionSendsItsKey) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
    scene.windowflags[2] = 0x20 | 0x80;
    scene.windowflags[3] = 0x20;
    scene.windowflags[4] = 0x80 | 0x100;
    p.Start();
    Window_MessageBoxInstance& all = scene.OpenBox(1);
    scene.Settle();
    ASSERT_TRUE(all.isVisible());
    struct Case {
      QMessageBox::StandardButton button;
      const char* key;
    } cases[] = {
        {QMessageBox::Ok, "Enter"}, {QMessageBox::Yes, "Y"},      {QMessageBox::YesToAll, "A"},
        {QMessageBox::No, "N"},     {QMessageBox::Cancel, "Esc"},
    };
    for (const Case& c : cases) {
      all.button(c.button)->click();
      scene.Settle();
      EXPECT_THAT(scene.TakeCalls(), ElementsAre(std::string("(1,") + c.key + ")")) << c.key;
      // The program did not stop the box: it shows again.
      EXPECT_TRUE(all.isVisible()) << c.key;
      EXPECT_EQ(all.pendingcloses, 0u) << c.key;
    }
    // A button the flags do not know.
    all.addButton("Other", QMessageBox::ActionRole)->click();
    scene.Settle();
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(1,?)"));

    // Keyboard: Enter takes the default button (Yes over Ok); Escape the
    // escape button.
    Window_MessageBoxInstance& okyes = scene.OpenBox(2);
    scene.Settle();
    ASSERT_TRUE(okyes.isVisible());
    QTest::keyClick(&okyes, Qt::Key_Return);
    scene.Settle();
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(2,Y)"));
    QTest::keyClick(&all, Qt::Key_Escape);
    scene.Settle();
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(1,Esc)"));

    // The title bar's close: "CLOSE" alone, not the escape button's key too.
    for (Natural n : {3, 4}) {
      Window_MessageBoxInstance& box = scene.OpenBox(n);
      scene.Settle();
      ASSERT_TRUE(box.isVisible()) << n;
      box.close();
      scene.Settle();
      EXPECT_THAT(scene.TakeCalls(), ElementsAre("(" + std::to_string(n) + ",CLOSE)")) << n;
    }
  });
}

TEST_F(WindowDialogTest, AMessageBoxWhoseActionWaitsStaysHiddenUntilTheProgramTookIt) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x20;
    p.Start();
    Window_MessageBoxInstance& box = scene.OpenBox(1);
    scene.Settle();
    scene.closerequested->refuse = true;
    box.button(QMessageBox::Ok)->click();
    scene.Settle();
    EXPECT_EQ(box.pendingcloses, 1u);
    EXPECT_FALSE(box.isVisible());
    // "Window_Hidden" changes meanwhile: no decision while the key waits.
    scene.hiddencolumn->Changed("1");
    scene.Settle();
    EXPECT_FALSE(box.isVisible());
    scene.closerequested->refuse = false;
    QTRY_VERIFY_WITH_TIMEOUT((scene.Settle(), box.pendingcloses == 0), 20000);
    EXPECT_TRUE(box.isVisible());
    // The program hides it.
    scene.hidden.insert(1);
    scene.hiddencolumn->Changed("1");
    scene.Settle();
    EXPECT_FALSE(box.isVisible());
    scene.hidden.clear();
    scene.hiddencolumn->Changed("1");
    scene.Settle();
    EXPECT_TRUE(box.isVisible());
  });
}

TEST_F(WindowDialogTest, AMessageBoxShowsAllItsTextsOrNone) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x20 | 0x40 | 0x100;
    scene.titles[1] = "Save";
    scene.texts[1] = "Save the changes?";
    scene.informatives[1] = "They are lost otherwise.";
    scene.details[1] = "3 records";
    scene.buttons[{1, 64}] = "Keep editing";
    scene.buttons[{1, 256}] = "";
    scene.buttons[{1, 128}] = "not a button of this box";
    p.Start();
    Window_MessageBoxInstance& box = scene.OpenBox(1);
    scene.Settle();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.text(), "Save the changes?");
    EXPECT_EQ(box.informativeText(), "They are lost otherwise.");
    EXPECT_EQ(box.detailedText(), "3 records");
    EXPECT_EQ(box.windowTitle(), "[*]Save");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Keep editing");
    const QString ok = box.button(QMessageBox::Ok)->text();
    const QString no = box.button(QMessageBox::No)->text();
    EXPECT_FALSE(ok.isEmpty());
    EXPECT_FALSE(no.isEmpty()) << "an empty text keeps Qt's";
    // Only the buttons the flags name are asked for, in flag order.
    std::vector<std::string> asked;
    for (const std::string& read : scene.buttoncolumn->reads)
      if (asked.empty() || asked.back() != read) asked.push_back(read);
    EXPECT_THAT(std::vector<std::string>(asked.begin(), asked.begin() + std::min<size_t>(3, asked.size())),
                ElementsAre("(1,32)", "(1,64)", "(1,256)"));
    // The box is tall enough for the informative text that came after it
    // showed: the text's last line has letters in the picture.
    QLabel* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_TRUE(informative->isVisible());
    const QImage picture = GuiApp_Grab(&box, "texts.png");
    const QRect lines = informative->geometry();
    ASSERT_GE(lines.height(), informative->heightForWidth(lines.width()));
    int dark = 0;
    for (int y = lines.top() + lines.height() / 2; y <= lines.bottom(); y++)
      for (int x = lines.left(); x <= lines.right(); x++)
        if (picture.pixelColor(x, y).lightness() < 100) dark++;
    EXPECT_GT(dark, 20);

    // New texts while a button text's read is cut short (the slice goes
    // off, or the value waits for data): nothing changes.
    scene.texts[1] = "Discard the changes?";
    scene.informatives[1] = "For good.";
    scene.details[1] = "4 records";
    scene.titles[1] = "Discard";
    scene.buttons[{1, 64}] = "Back";
    for (int cut = 0; cut < 2; cut++) {
      if (cut == 0)
        scene.buttoncolumn->sliceoff = true;
      else
        scene.buttoncolumn->pending = [](const Recno_Ref& r) {
          return ControlScene::Number(r->GetTail()) == 256;
        };
      scene.TouchWindow(1);
      scene.Settle();
      EXPECT_EQ(box.text(), "Save the changes?") << cut;
      EXPECT_EQ(box.informativeText(), "They are lost otherwise.") << cut;
      EXPECT_EQ(box.detailedText(), "3 records") << cut;
      EXPECT_EQ(box.windowTitle(), "[*]Save") << cut;
      EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Keep editing") << cut;
      scene.buttoncolumn->sliceoff = false;
      scene.buttoncolumn->pending = nullptr;
    }
    // A later update shows them all.
    scene.TouchWindow(1);
    scene.Settle();
    EXPECT_EQ(box.text(), "Discard the changes?");
    EXPECT_EQ(box.informativeText(), "For good.");
    EXPECT_EQ(box.detailedText(), "4 records");
    EXPECT_EQ(box.windowTitle(), "[*]Discard");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Back");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), no);
  });
}

TEST_F(WindowDialogTest, AMessageBoxIsReadAgainWhenItsOpeningTimeOutPasses) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x20;
    scene.texts[1] = "Wait";
    p.Start();
    Window_MessageBoxInstance& box = scene.OpenBox(1);
    scene.Settle();
    QTimer* timeout = box.findChild<QTimer*>(Window_MessageBoxInstance::TIMEOUTNAME);
    ASSERT_NE(timeout, nullptr);
    EXPECT_TRUE(timeout->isActive());
    EXPECT_TRUE(timeout->isSingleShot());
    EXPECT_EQ(timeout->interval(), 16000);
    EXPECT_FALSE(box.timedout);
    const int reads = scene.textcolumn->ReadsOf("1");
    timeout->start(0);  // the seam: the time-out now
    QTRY_VERIFY_WITH_TIMEOUT(box.timedout, 20000);
    EXPECT_GT(scene.textcolumn->ReadsOf("1"), reads);
    EXPECT_TRUE(box.isVisible());
  });
}

TEST_F(WindowDialogTest, AMessageBoxTheProgramStopsInItsAnswerGoes) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x80 | 0x100;
    p.Start();
    // The program's answer stops the box, as "Gui::Stop" does.
    scene.closerequested->during = [&](const Recno_Ref& r) {
      scene.calls.push_back("Window_CloseRequested " + ModelProgram_Text(r));
      Window::Delete(r->GetHead());
    };
    QPointer<QMessageBox> box = &scene.OpenBox(1);
    scene.Settle();
    ASSERT_TRUE(box->isVisible());
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY_WITH_TIMEOUT((scene.Settle(), box.isNull()), 20000);
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(1,N)"));
    EXPECT_EQ(Window_Find(scene.Record(1)), nullptr);
  });
}

// A main window's close message: the box runs modally with the main
// window as its parent, its key goes to the box's record, and the
// program's "Window::AbortClose" in its answer keeps the main window.
TEST_F(WindowDialogTest, TheCloseMessageBoxAsksAndTheProgramsAnswerDecides) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.AskBeforeClosing();
    scene.texts[2] = "Close the window?";
    bool abort = false;
    scene.closerequested->during = [&](const Recno_Ref& r) {
      scene.calls.push_back("Window_CloseRequested " + ModelProgram_Text(r));
      if (abort && ControlScene::Number(r->GetHead()) == 2) Window::AbortClose();
    };
    p.Start();
    QWidget* main = scene.Open(1);
    ASSERT_TRUE(main->isVisible());
    for (bool refused : {true, false}) {
      abort = refused;
      QPointer<QMessageBox> asked;
      GuiApp_ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
        asked = box;
        box->button(QMessageBox::No)->click();
      });
      main->close();
      scene.Settle();
      ASSERT_TRUE(answer.Answered()) << refused;
      EXPECT_EQ(asked->parentWidget(), main) << refused;
      EXPECT_EQ(asked->text(), "Close the window?") << refused;
      if (refused) {
        EXPECT_THAT(scene.TakeCalls(), ElementsAre("(2,N)"));
        EXPECT_TRUE(main->isVisible());
      } else {
        EXPECT_THAT(scene.TakeCalls(), ElementsAre("(2,N)", "(1,CLOSE)"));
      }
    }
  });
}

// Under load the box's answer may wait in the queue of events: the close
// check waits until the program took it (the main loop's steps retry it
// meanwhile), so an abort in that answer still keeps the main window and the
// program is never told it closed.
TEST_F(WindowDialogTest, TheCloseMessageWaitsForAnAnswerThatHadToWait) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.AskBeforeClosing();
    bool busy = false;
    scene.closerequested->during = [&](const Recno_Ref& r) {
      scene.closerequested->pending = busy;
      if (busy) return;
      scene.calls.push_back("Window_CloseRequested " + ModelProgram_Text(r));
      if (ControlScene::Number(r->GetHead()) == 2) Window::AbortClose();
    };
    p.Start();
    QWidget* main = scene.Open(1);
    ASSERT_TRUE(main->isVisible());
    // The main loop's step, as the shell's timer runs it.
    QTimer step;
    step.setInterval(0);
    QObject::connect(&step, &QTimer::timeout, [&] {
      busy = false;
      scene.ControlScene::Settle(1);
    });
    GuiApp_ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      busy = true;
      box->button(QMessageBox::No)->click();
      EXPECT_EQ(Gui::FailedEvents(), 1u) << "the answer waits";
      step.start();
    });
    main->close();
    step.stop();
    ASSERT_TRUE(answer.Answered());
    busy = false;
    EXPECT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(2,N)"));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(WindowScene::Find(1)->pendingcloses, 0u);
  });
}

// ---------------------------------------------------------------- progress dialog

TEST_F(WindowDialogTest, AProgressDialogShowsAtOnceOnlyWhenAskedAndNeverReadsHidden) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x8;
    scene.windowflags[2] = 0x8 | 0x10;
    scene.hidden = {1, 2};
    for (Natural n : {1, 2}) {
      scene.texts[n] = "Copying";
      scene.maximums[n] = 4;
      scene.values[n] = 3;
      scene.titles[n] = "Progress";
    }
    p.Start();
    Window_ProgressDialogInstance& later = scene.OpenProgress(1);
    Window_ProgressDialogInstance& now = scene.OpenProgress(2);
    // No opening time-out; the maximum is known before the first show, the
    // value and label wait for it.
    EXPECT_EQ(now.findChild<QTimer*>(Window_MessageBoxInstance::TIMEOUTNAME), nullptr);
    EXPECT_EQ(now.maximum(), 4);
    EXPECT_FALSE(now.isVisible()) << "shown at the next turn of the event loop, not inside the update";
    EXPECT_TRUE(now.needsupdate);
    QTRY_VERIFY_WITH_TIMEOUT(now.isVisible(), 20000);
    EXPECT_FALSE(now.needsupdate);
    EXPECT_EQ(now.labelText(), "Copying");
    EXPECT_EQ(now.value(), 3);
    EXPECT_EQ(now.windowTitle(), "[*]Progress");
    scene.Settle();
    EXPECT_FALSE(later.isVisible()) << "Qt shows it once its minimum duration passed";
    EXPECT_EQ(scene.hiddencolumn->reads.size(), 0u);

    // The picture: three quarters of the bar filled.
    QProgressBar* bar = now.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    const QImage picture = GuiApp_Grab(&now, "progress.png");
    auto at = [&](double part) {
      return picture.pixelColor(bar->mapTo(&now, QPoint(int(bar->width() * part), bar->height() / 2)));
    };
    const QColor filled = at(0.5);
    const QColor empty = at(0.9);
    EXPECT_GT(filled.blue(), filled.red() + 30) << filled.name().toStdString();
    EXPECT_LT(std::abs(empty.blue() - empty.red()), 20) << empty.name().toStdString();

    // The program's values follow.
    scene.values[2] = 1;
    scene.texts[2] = "Checking";
    scene.maximums[2] = 10;
    scene.TouchWindow(2);
    scene.Settle();
    EXPECT_EQ(now.maximum(), 10);
    EXPECT_EQ(now.value(), 1);
    EXPECT_EQ(now.labelText(), "Checking");
  });
}

TEST_F(WindowDialogTest, CancellingAProgressDialogSendsClose) {
  ModelProgram_Run([](ModelProgram& p) {
    DialogScene scene(p);
    scene.windowflags[1] = 0x8 | 0x10;
    scene.maximums[1] = 100;
    scene.values[1] = 10;
    p.Start();
    Window_ProgressDialogInstance& dialog = scene.OpenProgress(1);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 20000);
    QPushButton* cancel = dialog.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    scene.Settle();
    EXPECT_THAT(scene.TakeCalls(), ElementsAre("(1,CLOSE)"));
    EXPECT_EQ(dialog.pendingcloses, 0u);

    // Escape and the title bar's close: one "CLOSE" each.
    for (int way = 0; way < 2; way++) {
      Window_ProgressDialogInstance& again = scene.OpenProgress(1);
      QTRY_VERIFY_WITH_TIMEOUT(again.isVisible(), 20000);
      if (way == 0)
        QTest::keyClick(&again, Qt::Key_Escape);
      else
        again.close();
      scene.Settle();
      EXPECT_THAT(scene.TakeCalls(), ElementsAre("(1,CLOSE)")) << way;
    }
  });
}

}  // namespace
