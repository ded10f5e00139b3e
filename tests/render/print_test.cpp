// Printing in-process on the offscreen platform: PDF output with the page
// size and metrics of the PDF printer, a chosen page range over trees that
// go on numbering, files that cannot be written, the margins the program
// asks for, the print and page-setup dialogs answered by a timer, the
// preview whose pages a test step draws in the nested steps (and one that
// only asks for the exit), the slots by name and the shut-down of an open
// job and dialog. Every PDF is read back with poppler's tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/run.h"
#include "main/runstate.h"
#include "platform/system.h"
#include "render/frame.h"
#include "render/gui.h"
#include "render/pagewi.h"
#include "render/pane.h"
#include "render/screen.h"
#include "render/textwi.h"
#include "support/guiapp.h"
#include "support/pdftools.h"
#include "support/pools.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Full red, as a program gives it in percent.
const Color PAGERED(100, 0, 0);

// A pane that shows a text, on its own ground when one is given.
Pane* TextPane(const std::string& text, const Color& ground = Color()) {
  auto* pane = new Pane();
  pane->SetBackground(ground);
  auto* widget = new TextWidget(false, false);
  widget->SetContent(String(text.c_str()));
  pane->SetWidget(widget);
  return pane;
}

// A stack of pages, one pane each.
std::unique_ptr<Pane> Pages(const std::vector<Pane*>& pages) {
  auto* stack = new PageWidget();
  stack->SetPageCount(uint32_t(pages.size()));
  for (size_t p = 0; p < pages.size(); ++p) stack->SetPage(uint32_t(p), pages[p]);
  auto root = std::make_unique<Pane>();
  root->SetWidget(stack);
  return root;
}

std::unique_ptr<Pane> Texts(const std::vector<std::string>& texts) {
  std::vector<Pane*> panes;
  for (const std::string& t : texts) panes.push_back(TextPane(t));
  return Pages(panes);
}

QPrintPreviewDialog* OpenPreviewDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(w)) return dialog;
  return nullptr;
}

// What the preview's test steps saw.
struct Steps {
  int steps = 0;
  std::vector<Natural> statuses;
  Pane* tree = nullptr;  // printed when the program sees status 2
};
Steps steps;

// A test step that went wrong still ends the wait.
constexpr int MOSTSTEPS = 1000;

// The program of a preview: in printer mode it notes the preview status,
// prints its tree and goes back to the screen.
void PrintingStep() {
  if (++steps.steps > MOSTSTEPS) Run::RequestExit();
  if (!Screen::IsPrinterMode()) return;
  steps.statuses.push_back(Screen::PreviewStatus());
  Gui::Print(*steps.tree);
  Gui::ScreenMode();
}

// A program that only asks for the exit.
void ExitingStep() {
  ++steps.steps;
  Run::RequestExit();
}

class PrintTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    steps = Steps();
    System_SetLastErrorCode(0);
  }
  void TearDown() override {
    Screen::Shutdown();
    GuiShell_previewhooks.step = nullptr;
    Run_state.exitrequested = false;
    Run::LeaveModal();
    System_SetLastErrorCode(0);
    FrameTest::TearDown();
  }

  // Runs the queued dialog of type D through start, and answers it once it
  // is up; true when it was answered while the run was modal.
  template <class D>
  bool Answer(const std::function<void()>& start, const std::function<void(D*)>& answer) {
    bool modal = false;
    GuiApp_ModalAnswer<D> answerer([&](D* dialog) {
      modal = Run::IsModal();
      answer(dialog);
    });
    start();
    // Nothing opens inside the caller: the dialog waits for the event loop.
    EXPECT_FALSE(answerer.Answered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.Answered() && !Run::IsModal(); }, 30000));
    QApplication::processEvents();
    return modal;
  }
};

TEST_F(PrintTest, AFileNameBeginsPdfOutputAtOnceWithThePdfPrintersPage) {
  const std::string file = PathOf("out.pdf");
  Gui::PrinterMode2(file);
  ASSERT_TRUE(Screen::IsPrinterMode());
  EXPECT_EQ(System_LastErrorCode(), 0u);
  EXPECT_EQ(Screen::PreviewStatus(), 0u);
  QPrinter* printer = Screen_GetPrinter(false);
  EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer->outputFileName().toStdString(), file);
  QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
  EXPECT_EQ(Gui::PrinterWidth(), Natural(page.width()));
  EXPECT_EQ(Gui::PrinterHeight(), Natural(page.height()));
  EXPECT_EQ(printer->resolution(), 1200);  // the high-resolution mode

  // The printer metrics measure on that printer.
  for (const char* code : {"", "12", "SS20B", "F8"}) {
    Font font{std::string_view(code)};
    QFont q = Screen_TranslateFont(false, font);
    QFontMetrics metrics(q, printer);
    QFontMetricsF exact(q, printer);
    EXPECT_EQ(Screen::PrinterFontHeight(font), Natural(metrics.height() + metrics.leading())) << code;
    EXPECT_EQ(Screen::PrinterFontWidth(font), Natural(int(exact.horizontalAdvance('x')) * 1000)) << code;
    EXPECT_EQ(
        Screen::PrinterTextWidth(font, String("Hello")),
        Natural(std::max(metrics.horizontalAdvance("Hello") + 1, metrics.boundingRect("Hello").width() + 1)))
        << code;
  }

  std::unique_ptr<Pane> tree = Texts({"page one", "page two", "page three"});
  Gui::Print(*tree);
  EXPECT_TRUE(Screen::IsPrinterMode()) << "a print leaves the job open";
  Gui::ScreenMode();
  EXPECT_FALSE(Screen::IsPrinterMode());
  ASSERT_EQ(Pdf_Pages(file), 3);
  const char* texts[] = {"page one", "page two", "page three"};
  for (int p = 1; p <= 3; ++p) EXPECT_THAT(Pdf_PageText(file, p), HasSubstr(texts[p - 1])) << p;
  EXPECT_THAT(Pdf_PageText(file, 1), Not(HasSubstr("two")));
}

// The job numbers the pages of every tree printed in it: with the pages 2
// to 3 chosen, a tree of two pages shows its second, and the next tree its
// first.
TEST_F(PrintTest, AChosenRangeCountsThePagesOfEveryTreeInTheJob) {
  const std::string file = PathOf("range.pdf");
  Gui::PrinterMode2(file);
  ASSERT_TRUE(Screen::IsPrinterMode());
  Screen_GetPrinter(false)->setFromTo(2, 3);
  std::unique_ptr<Pane> first = Texts({"alpha", "bravo"});
  std::unique_ptr<Pane> second = Texts({"charlie", "delta", "echo"});
  Gui::Print(*first);
  Gui::Print(*second);
  Gui::ScreenMode();
  ASSERT_EQ(Pdf_Pages(file), 2);
  std::string one = Pdf_PageText(file, 1), two = Pdf_PageText(file, 2);
  EXPECT_THAT(one, HasSubstr("bravo"));
  EXPECT_THAT(two, HasSubstr("charlie"));
  for (const char* hidden : {"alpha", "delta", "echo"}) {
    EXPECT_THAT(one, Not(HasSubstr(hidden)));
    EXPECT_THAT(two, Not(HasSubstr(hidden)));
  }
  EXPECT_THAT(Warnings(), Not(HasSubstr("Print job aborted!")));
}

// One tree, the chosen range inside it: over five pages, 2 to 3 gives two.
TEST_F(PrintTest, ARangeOverFivePagesPrintsTwo) {
  const std::string file = PathOf("five.pdf");
  Gui::PrinterMode2(file);
  Screen_GetPrinter(false)->setFromTo(2, 3);
  std::unique_ptr<Pane> tree = Texts({"p1", "p2", "p3", "p4", "p5"});
  Gui::Print(*tree);
  Gui::ScreenMode();
  ASSERT_EQ(Pdf_Pages(file), 2);
  EXPECT_THAT(Pdf_PageText(file, 1), HasSubstr("p2"));
  EXPECT_THAT(Pdf_PageText(file, 2), HasSubstr("p3"));
}

TEST_F(PrintTest, ANameThatNamesNoWritableFileFailsTheJob) {
  struct Case {
    const char* what;
    std::string name;
    std::string path;  // where no file may appear
  };
  const Case cases[] = {
      {"a missing folder", PathOf("missing/out.pdf"), PathOf("missing/out.pdf")},
      {"a NUL byte", PathOf("cut.pdf") + std::string(1, '\0') + "x", PathOf("cut.pdf")},
  };
  for (const Case& c : cases) {
    System_SetLastErrorCode(0);
    Gui::PrinterMode2(c.name);
    EXPECT_FALSE(Screen::IsPrinterMode()) << c.what;
    EXPECT_EQ(System_LastErrorCode(), 999u) << c.what;
    // The pages the program draws meanwhile go nowhere.
    std::unique_ptr<Frame> frame(Screen::GetPrinterWindow());
    EXPECT_NE(dynamic_cast<Frame_Dummy*>(frame.get()), nullptr) << c.what;
    std::unique_ptr<Pane> tree = Texts({"lost"});
    Gui::Print(*tree);
    Gui::ScreenMode();
    EXPECT_FALSE(FileExists(c.path)) << c.what;
  }
  // Nor does a FIFO, which would wait for a reader for ever.
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  Gui::PrinterMode2(PathOf("fifo"));
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_EQ(System_LastErrorCode(), 999u);
  // The next good name works.
  Gui::PrinterMode2(PathOf("good.pdf"));
  EXPECT_TRUE(Screen::IsPrinterMode());
  EXPECT_EQ(System_LastErrorCode(), 0u);
}

TEST_F(PrintTest, RequestedMarginsBecomeThePrintersMarginsUnlessAllAreZero) {
  const QMarginsF qt = QPrinter(QPrinter::HighResolution).pageLayout().margins(QPageLayout::Inch);
  struct Case {
    Natural left, right, top, bottom;
    QMarginsF inches;  // left, top, right, bottom
  };
  const Case cases[] = {
      {2400, 2400, 2400, 2400, QMarginsF(1, 1, 1, 1)},
      {1200, 0, 4800, 0, QMarginsF(0.5, 2, 0, 0)},  // one non-zero is enough
      {0, 0, 0, 0, qt},                             // Qt's own
  };
  for (const Case& c : cases) {
    Screen::Shutdown();  // printers made afresh
    Gui::SetLeftMargin(c.left);
    Gui::SetRightMargin(c.right);
    Gui::SetTopMargin(c.top);
    Gui::SetBottomMargin(c.bottom);
    for (bool native : {true, false})
      EXPECT_EQ(Screen_GetPrinter(native)->pageLayout().margins(QPageLayout::Inch), c.inches)
          << c.left << " " << c.top << " native " << native;
  }
  // A PDF job takes them, and the page size the program reads shrinks.
  Screen::Shutdown();
  Gui::SetLeftMargin(2400);
  Gui::SetTopMargin(2400);
  Gui::PrinterMode2(PathOf("margins.pdf"));
  QPrinter* pdf = Screen_GetPrinter(false);
  EXPECT_EQ(pdf->pageLayout().margins(QPageLayout::Inch).left(), 1.0);
  QPageLayout layout = pdf->pageLayout();
  EXPECT_EQ(Gui::PrinterWidth(), Natural(layout.paintRectPixels(1200).width()));
  EXPECT_EQ(layout.paintRectPixels(1200).left(), 1200);
}

TEST_F(PrintTest, ACancelledPrintDialogLeavesScreenModeAndAnAcceptedOneBeginsTheJob) {
  // Offscreen there is no print server: the native printer prints to a file.
  const std::string file = PathOf("native.pdf");
  Screen_GetPrinter(true)->setOutputFileName(QString::fromStdString(file));
  std::unique_ptr<Pane> tree = Texts({"one", "two"});

  bool modal = Answer<QPrintDialog>([] { Gui::PrinterMode(); }, [](QPrintDialog* d) { d->reject(); });
  EXPECT_TRUE(modal);
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_EQ(System_LastErrorCode(), 999u);
  std::unique_ptr<Frame> frame(Screen::GetPrinterWindow());
  EXPECT_NE(dynamic_cast<Frame_Dummy*>(frame.get()), nullptr);
  Gui::Print(*tree);
  Gui::ScreenMode();
  EXPECT_FALSE(FileExists(file));

  // While the dialog waits, another job is not begun.
  Answer<QPrintDialog>(
      [&] {
        Gui::PrinterMode();
        Gui::PrinterMode2(PathOf("meanwhile.pdf"));
        EXPECT_FALSE(Screen::IsPrinterMode());
      },
      [](QPrintDialog* d) { d->accept(); });
  EXPECT_FALSE(FileExists(PathOf("meanwhile.pdf")));
  ASSERT_TRUE(Screen::IsPrinterMode());
  EXPECT_EQ(System_LastErrorCode(), 0u);
  Gui::Print(*tree);
  Gui::ScreenMode();
  ASSERT_EQ(Pdf_Pages(file), 2);
  EXPECT_THAT(Pdf_PageText(file, 2), HasSubstr("two"));
}

TEST_F(PrintTest, PageSetupReadsTheNativePrintersMargins) {
  QPrinter* native = Screen_GetPrinter(true);
  native->setPageMargins(QMarginsF(13.7, 5.3, 21.1, 8.9), QPageLayout::Millimeter);
  bool modal = Answer<QPageSetupDialog>([] { Gui::PageSetup(); }, [](QPageSetupDialog* d) { d->accept(); });
  EXPECT_TRUE(modal);
  QMarginsF inches = native->pageLayout().margins(QPageLayout::Inch);
  EXPECT_GT(inches.left(), 0.5);
  EXPECT_EQ(Screen::PrinterLeftMargin(), Natural(inches.left() * 2400));
  EXPECT_EQ(Screen::PrinterTopMargin(), Natural(inches.top() * 2400));
  EXPECT_EQ(Screen::PrinterRightMargin(), Natural(inches.right() * 2400));
  EXPECT_EQ(Screen::PrinterBottomMargin(), Natural(inches.bottom() * 2400));
  EXPECT_EQ(Gui::PrinterWidth(), Natural(Screen_PageRect(*native).width()));
  EXPECT_FALSE(Screen::IsPrinterMode());
}

// The preview dialog's requests are served by the program's steps: the
// first when it opens, another when the page turns to landscape; the
// orientation stays with the native printer once the dialog is closed.
TEST_F(PrintTest, APreviewsPagesAreDrawnInNestedStepsAndItsOrientationStays) {
  std::unique_ptr<Pane> tree = Pages({TextPane("red page", PAGERED), TextPane("second"), TextPane("third")});
  steps.tree = tree.get();
  GuiShell_previewhooks.step = PrintingStep;
  Gui::PreviewMode();
  EXPECT_EQ(Screen::PreviewStatus(), 1u);
  QPointer<QPrintPreviewDialog> dialog = OpenPreviewDialog();
  ASSERT_TRUE(dialog);
  // A second mode request meanwhile is ignored.
  Gui::PrinterMode2(PathOf("meanwhile.pdf"));
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_EQ(steps.steps, 0) << "the dialog opens from the event loop";

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && steps.steps > 0; }, 30000));
  EXPECT_THAT(steps.statuses, ElementsAre(2u));
  EXPECT_EQ(Screen::PreviewStatus(), 1u);
  EXPECT_FALSE(Screen::IsPrinterMode());
  auto* preview = dialog->findChild<QPrintPreviewWidget*>();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pageCount(), 3);
  QApplication::processEvents();
  QImage picture = GuiApp_Grab(dialog, QString::fromStdString(PathOf("preview.png")));
  QPoint centre = preview->mapTo(dialog.data(), preview->rect().center());
  EXPECT_EQ(picture.pixelColor(centre * picture.devicePixelRatio()), QColor(255, 0, 0));

  preview->setLandscapeOrientation();
  EXPECT_THAT(steps.statuses, ElementsAre(2u, 2u));
  EXPECT_EQ(preview->pageCount(), 3);
  EXPECT_EQ(Screen::PreviewStatus(), 1u);
  EXPECT_FALSE(FileExists(PathOf("meanwhile.pdf")));

  dialog->reject();
  QApplication::processEvents();
  EXPECT_EQ(Screen::PreviewStatus(), 0u);
  EXPECT_EQ(Screen_GetPrinter(true)->pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(Gui::PrinterWidth(), Natural(Screen_PageRect(*Screen_GetPrinter(true)).width()));
  EXPECT_GT(Gui::PrinterWidth(), Gui::PrinterHeight());
  // Deleted later, by the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 30000));
}

// A program that never goes back to the screen but asks for the exit ends
// the wait, and printer mode with it. A PDF preview writes no file.
TEST_F(PrintTest, AnExitRequestEndsThePreviewsWait) {
  GuiShell_previewhooks.step = ExitingStep;
  Gui::PdfPreviewMode();
  QPointer<QPrintPreviewDialog> dialog = OpenPreviewDialog();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && steps.steps > 0; }, 30000));
  EXPECT_EQ(steps.steps, 1);
  EXPECT_TRUE(Run::ExitRequested());
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_EQ(Screen::PreviewStatus(), 1u);
  EXPECT_TRUE(Screen_GetPrinter(false)->outputFileName().isEmpty());
  EXPECT_FALSE(FileExists(PathOf("must_not_be_empty")));
}

TEST_F(PrintTest, ShutdownCompletesAnOpenJobAndClosesAnOpenPreview) {
  const std::string file = PathOf("left.pdf");
  Gui::PrinterMode2(file);
  std::unique_ptr<Pane> tree = Texts({"one", "two", "three"});
  Gui::Print(*tree);
  Screen::Shutdown();
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_EQ(Pdf_Pages(file), 3);

  Gui::PreviewMode();
  QPointer<QPrintPreviewDialog> dialog = OpenPreviewDialog();
  ASSERT_TRUE(dialog);
  Screen::Shutdown();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(Screen::PreviewStatus(), 0u);
  // The queued opening finds nothing to open.
  QApplication::processEvents();
  EXPECT_EQ(OpenPreviewDialog(), nullptr);
}

TEST_F(PrintTest, TheApplicationObjectsPrintSlotsAnswerByName) {
  QObject* application = QCoreApplication::instance();
  const QMetaObject* meta = application->metaObject();
  for (const char* slot : {"PreviewRequested(QPrinter*)", "PreviewFinished(int)", "OpenPreview()",
                           "OpenPrintDialog()", "DelayedPageSetup()"})
    EXPECT_GE(meta->indexOfSlot(slot), 0) << slot;
  // With nothing queued they do nothing.
  EXPECT_TRUE(QMetaObject::invokeMethod(application, "OpenPreview"));
  EXPECT_TRUE(QMetaObject::invokeMethod(application, "OpenPrintDialog"));
  EXPECT_TRUE(QMetaObject::invokeMethod(application, "PreviewFinished", Q_ARG(int, 0)));
  EXPECT_EQ(OpenPreviewDialog(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A request by name is served like the dialog's.
  std::unique_ptr<Pane> tree = Texts({"by name"});
  steps.tree = tree.get();
  GuiShell_previewhooks.step = PrintingStep;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFileName(QString::fromStdString(PathOf("named.pdf")));
  EXPECT_TRUE(QMetaObject::invokeMethod(application, "PreviewRequested", Q_ARG(QPrinter*, &printer)));
  EXPECT_FALSE(Screen::IsPrinterMode());
  EXPECT_THAT(steps.statuses, ElementsAre(0u));  // no dialog of ours
  EXPECT_EQ(Pdf_Pages(PathOf("named.pdf")), 1);

  // While a job is open a request gets no pages and runs no step; the job
  // goes on.
  const std::string file = PathOf("open.pdf");
  Gui::PrinterMode2(file);
  printer.setOutputFileName(QString::fromStdString(PathOf("refused.pdf")));
  int before = steps.steps;
  Run::PreviewRequested(&printer);
  EXPECT_EQ(steps.steps, before);
  EXPECT_TRUE(Screen::IsPrinterMode());
  Gui::Print(*tree);
  Gui::ScreenMode();
  EXPECT_EQ(Pdf_Pages(file), 1);
  EXPECT_FALSE(FileExists(PathOf("refused.pdf")));
}

}  // namespace
