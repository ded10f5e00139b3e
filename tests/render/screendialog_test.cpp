// The file dialog in-process on the offscreen platform, opened the way the
// built-in opens it (the application object's queued slot): a timer finds
// the modal dialog, chooses files and accepts or rejects it; the program
// gets the identifier and the names joined by NUL bytes, whole names only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

#include "main/run.h"
#include "main/runstate.h"
#include "runtime/screenhk.h"
#include "support/guiapp.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class ScreenDialogTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    Run_state.filedialogcompletions.clear();
  }

  // Asks for files as the built-in does, and answers the dialog once it is
  // up: answer gets the dialog, and sees whether the run was modal then.
  void Ask(bool existing, bool multi, const std::function<void(QFileDialog*)>& answer) {
    GuiApp_ModalAnswer<QFileDialog> answerer([&](QFileDialog* dialog) {
      modalmeanwhile = Run::IsModal();
      answer(dialog);
    });
    AutoUnlocker<String> frame;
    SystemScreen_hooks.inputfilename(existing, multi, String("Choose"), String(Dir().c_str()),
                                     String("Text (*.txt)"), String("Text (*.txt)"), String("the id"));
    // Nothing opens inside the caller: the dialog waits for the event loop.
    EXPECT_FALSE(answerer.Answered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.Answered() && !Run::IsModal(); }, 20000));
    QApplication::processEvents();
  }

  // Types the names into the dialog's name field, as a person would.
  static void Choose(QFileDialog* dialog, const QString& names) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(names);
  }

  bool modalmeanwhile = false;
};

TEST_F(ScreenDialogTest, TwoChosenFilesReachTheProgramJoinedByOneNul) {
  WriteFileText(PathOf("a.txt"), "a");
  WriteFileText(PathOf("b é.txt"), "b");
  Ask(true, true, [](QFileDialog* dialog) {
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    Choose(dialog, "\"a.txt\" \"b é.txt\"");
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_TRUE(modalmeanwhile);
  EXPECT_FALSE(Run::IsModal());
  ASSERT_EQ(Run_state.filedialogcompletions.size(), 1u);
  EXPECT_EQ(Run_state.filedialogcompletions[0].first, "the id");
  EXPECT_EQ(Run_state.filedialogcompletions[0].second, PathOf("a.txt") + '\0' + PathOf("b é.txt"));
}

TEST_F(ScreenDialogTest, OneFileToOpenOrToSave) {
  WriteFileText(PathOf("one.txt"), "1");
  Ask(true, false, [](QFileDialog* dialog) {
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    Choose(dialog, "one.txt");
    static_cast<QDialog*>(dialog)->accept();
  });
  Ask(false, false, [](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    Choose(dialog, "new.txt");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(Run_state.filedialogcompletions.size(), 2u);
  EXPECT_EQ(Run_state.filedialogcompletions[0].second, PathOf("one.txt"));
  EXPECT_EQ(Run_state.filedialogcompletions[1].second, PathOf("new.txt"));
}

TEST_F(ScreenDialogTest, ARejectedDialogReportsNothing) {
  WriteFileText(PathOf("a.txt"), "a");
  Ask(true, true, [](QFileDialog* dialog) {
    Choose(dialog, "\"a.txt\"");
    dialog->reject();
  });
  EXPECT_TRUE(modalmeanwhile);
  EXPECT_FALSE(Run::IsModal());
  EXPECT_TRUE(Run_state.filedialogcompletions.empty());
  EXPECT_TRUE(LoggedWarnings().empty());
}

// More names than a string holds: the whole names that fit, and a warning.
TEST_F(ScreenDialogTest, NamesBeyondAStringAreCutAfterTheLastWholeName) {
  QString typed;
  std::vector<std::string> paths;
  for (int i = 0; i < 130; ++i) {
    std::string name = std::to_string(1000 + i) + std::string(240, 'n') + ".txt";
    WriteFileText(PathOf(name), "x");
    paths.push_back(PathOf(name));
    typed += "\"" + QString::fromStdString(name) + "\" ";
  }
  Ask(true, true, [&](QFileDialog* dialog) {
    Choose(dialog, typed);
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(Run_state.filedialogcompletions.size(), 1u);
  const std::string& names = Run_state.filedialogcompletions[0].second;
  EXPECT_LE(names.size(), 32768u);
  // Whole names only, in the order chosen, and as many as fit.
  std::string expected;
  size_t kept = 0;
  while (kept < paths.size() && expected.size() + (kept ? 1 : 0) + paths[kept].size() <= 32768) {
    if (kept) expected += '\0';
    expected += paths[kept++];
  }
  ASSERT_LT(kept, paths.size());
  EXPECT_EQ(names.size(), expected.size());
  EXPECT_EQ(names, expected);
  EXPECT_THAT(LoggedWarnings(), ElementsAre("File dialog: " + std::to_string(kept) +
                                            " of 130 chosen names kept - the names exceed "
                                            "32768 bytes"));
}

}  // namespace
