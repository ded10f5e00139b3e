// Printing and print preview: the native, PDF and preview printers, the
// painter of the open print job with its pages, the print, page-setup and
// preview dialogs, the margins the program asks for and the page size and
// margins it reads. A preview's request for its pages is served by the
// program's own methods, in main-loop steps the shell runs from inside the
// dialog until the program goes back to screen mode.
#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "platform/system.h"
#include "render/frame.h"
#include "render/gui.h"
#include "render/gui_shell.h"
#include "render/screen.h"
#include "render/screen_frame.h"
#include "render/visual.h"
#include "util/alarm.h"

namespace {

constexpr Natural JOBSTARTED = 0;
constexpr Natural JOBFAILED = 999;
// The wake-up class of the last error code.
constexpr int32_t ERRORCLASS = -8;
// Margins travel in 1/2400 inch.
constexpr double MARGINUNITS = 2400;

enum Margin { LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN, MARGINS };

// The job the printer frames reach: the printer its painter paints on.
class PrintJob : public Screen_FrameJob {
 public:
  QPrinter* printer = nullptr;
  bool Active() override { return printer && printer->printerState() == QPrinter::Active; }
  uint32_t FromPage() override { return printer ? uint32_t(std::max(printer->fromPage(), 0)) : 0; }
  uint32_t ToPage() override { return printer ? uint32_t(std::max(printer->toPage(), 0)) : 0; }
  bool NewPage() override { return printer && printer->newPage(); }
};

struct PrintState {
  QPrinter* native = nullptr;   // owned; the system's printer
  QPrinter* pdf = nullptr;      // owned; PDF output
  QPrinter* preview = nullptr;  // the preview dialog's, while its pages are drawn
  bool nativemode = true;
  bool previewmode = false;
  // A print dialog is queued or open: the job it may start is the next one.
  bool printdialog = false;
  // The open preview dialog, and a closed one the event loop is to delete.
  QPointer<QPrintPreviewDialog> dialog;
  QPointer<QPrintPreviewDialog> closed;
  QPageLayout::Orientation previeworientation = QPageLayout::Portrait;
  QPainter* painter = nullptr;  // owned; printer mode while there is one
  PrintJob job;
  int32_t width = 19920, height = 28080;
  Natural margins[MARGINS] = {};
  Natural requested[MARGINS] = {};
};

PrintState& State() {
  static PrintState state;
  return state;
}

QPrinter* Made(QPrinter*& printer, QPrinter::OutputFormat format) {
  if (!printer) {
    printer = new QPrinter(QPrinter::HighResolution);
    printer->setOutputFormat(format);
  }
  return printer;
}

QPrinter* NativePrinter() { return Made(State().native, QPrinter::NativeFormat); }
QPrinter* PdfPrinter() { return Made(State().pdf, QPrinter::PdfFormat); }

// The margins the program asked for, unless all are 0; a printer that is
// printing keeps its pages as they began.
void ApplyRequestedMargins(QPrinter& printer) {
  const Natural* r = State().requested;
  if (std::all_of(r, r + MARGINS, [](Natural m) { return m == 0; })) return;
  if (printer.printerState() == QPrinter::Active) return;
  printer.setPageMargins(QMarginsF(r[LEFTMARGIN] / MARGINUNITS, r[TOPMARGIN] / MARGINUNITS,
                                   r[RIGHTMARGIN] / MARGINUNITS, r[BOTTOMMARGIN] / MARGINUNITS),
                         QPageLayout::Inch);
}

Natural Units(qreal inches) { return Natural(std::clamp<qreal>(inches * MARGINUNITS, 0, 4294967295.0)); }

// The native printer's margins as the program reads them.
void SaveMargins() {
  PrintState& s = State();
  if (!s.native) AssertFail(ERROR_INTERNAL, "render/screen_print", 100);
  QMarginsF m = s.native->pageLayout().margins(QPageLayout::Inch);
  s.margins[LEFTMARGIN] = Units(m.left());
  s.margins[RIGHTMARGIN] = Units(m.right());
  s.margins[TOPMARGIN] = Units(m.top());
  s.margins[BOTTOMMARGIN] = Units(m.bottom());
}

void SavePrinterSize() {
  PrintState& s = State();
  QRect page = Screen_PageRect(*Screen_GetPrinter(false));
  s.width = page.width();
  s.height = page.height();
  Gui::UpdateSize();
}

// The PDF or preview printer takes the native printer's page: its size,
// orientation and margins.
void ApplyPrintSettings() {
  PrintState& s = State();
  if (s.nativemode && !s.previewmode) return;
  QPrinter* native = Screen_GetPrinter(true);
  QPrinter* current = Screen_GetPrinter(false);
  if (current == native || current->printerState() == QPrinter::Active) return;
  QPageLayout layout = native->pageLayout();
  current->setPageSize(layout.pageSize());
  current->setPageOrientation(layout.orientation());
  current->setPageMargins(layout.margins(QPageLayout::Inch), QPageLayout::Inch);
}

// Begins the job's painter on the printer: printer mode, the first page
// still to come, error code 0 and the page size.
bool Begin(QPrinter& printer) {
  PrintState& s = State();
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&printer)) return false;
  s.painter = painter.release();
  s.job.printer = &printer;
  s.job.page = 0;
  s.job.incomplete = false;
  System_SetLastErrorCode(JOBSTARTED);
  QRect page = Screen_PageRect(printer);
  s.width = page.width();
  s.height = page.height();
  return true;
}

// Ends the painter, which completes the printed document or the preview's
// pages.
void EndJob() {
  PrintState& s = State();
  s.painter->end();
  delete s.painter;
  s.painter = nullptr;
  s.job.printer = nullptr;
}

// The preview's pages are drawn: the orientation the user chose in the
// dialog carries over to the later jobs. Qt's printer is not kept.
void FinishPreview() {
  PrintState& s = State();
  if (!s.previewmode) return;
  NativePrinter()->setPageOrientation(s.previeworientation);
  s.previewmode = false;
  s.preview = nullptr;
  if (!s.nativemode) PdfPrinter()->setPageOrientation(s.previeworientation);
  SavePrinterSize();
}

}  // namespace

QPrinter* Screen_GetPrinter(bool native) {
  PrintState& s = State();
  QPrinter* printer = native                       ? NativePrinter()
                      : s.previewmode && s.preview ? s.preview
                      : s.nativemode               ? NativePrinter()
                                                   : PdfPrinter();
  ApplyRequestedMargins(*printer);
  return printer;
}

QRect Screen_PageRect(QPrinter& printer) {
  return printer.pageLayout().paintRectPixels(printer.resolution());
}

void Screen_PrinterMode(bool accepted, QPrinter& printer) {
  Alarm::Force(ERRORCLASS);
  Alarm::Force(SCREEN_PRINTERCLASS);
  bool begun = accepted && Begin(printer);
  Gui::UpdateSize();
  if (!begun) System_SetLastErrorCode(JOBFAILED);
}

bool Screen::IsPrinterMode() { return State().painter != nullptr; }

void Screen::PrinterMode(std::string_view name, bool preview) {
  PrintState& s = State();
  if (s.painter || s.dialog || s.printdialog) return;
  QCoreApplication* application = QCoreApplication::instance();
  if (preview) {
    s.nativemode = name.empty();
    ApplyPrintSettings();
    s.dialog = new QPrintPreviewDialog(Screen_GetPrinter(false));
    QObject::connect(s.dialog, SIGNAL(paintRequested(QPrinter*)), application,
                     SLOT(PreviewRequested(QPrinter*)));
    QTimer::singleShot(0, application, SLOT(OpenPreview()));
    Alarm::Force(SCREEN_PRINTERCLASS);
    return;
  }
  if (name.empty()) {
    s.printdialog = true;
    QTimer::singleShot(0, application, SLOT(OpenPrintDialog()));
    return;
  }
  s.nativemode = false;
  ApplyPrintSettings();
  SavePrinterSize();
  QPrinter* pdf = Screen_GetPrinter(false);
  // A NUL byte would end the name early, and opening anything but a regular
  // file (a FIFO) may wait for ever: such a name names no file to write.
  std::string path(name);
  bool named = path.find('\0') == std::string::npos && LowFile_Target(path);
  if (named) pdf->setOutputFileName(QString::fromStdString(path));
  Screen_PrinterMode(named, *pdf);
}

void Screen::ScreenMode() {
  PrintState& s = State();
  if (s.painter) {
    EndJob();
    Alarm::Force(SCREEN_PRINTERCLASS);
  }
  if (s.previewmode) {
    GuiShell_PreviewCompleted();
    FinishPreview();
  }
}

void Screen::OpenPrintDialog() {
  PrintState& s = State();
  if (!s.printdialog) return;
  if (s.painter || s.dialog) {
    s.printdialog = false;
    return;
  }
  s.nativemode = true;
  QPrinter* native = Screen_GetPrinter(true);
  // The main loop steps on while the dialog is open: the active window may
  // go, and with it the dialog.
  QPointer<QPrintDialog> dialog = new QPrintDialog(native, Visual_Instance::ActiveWindow());
  GuiShell_EnterModal();
  bool accepted = dialog->exec() == QDialog::Accepted && dialog;
  GuiShell_LeaveModal();
  delete dialog;
  s.printdialog = false;
  SaveMargins();
  SavePrinterSize();
  Screen_PrinterMode(accepted, *native);
}

void Screen::OpenPreview() {
  PrintState& s = State();
  if (!s.dialog) return;
  QObject::connect(s.dialog, SIGNAL(finished(int)), QCoreApplication::instance(), SLOT(PreviewFinished(int)),
                   Qt::UniqueConnection);
  s.dialog->open();
}

void Screen::PreviewRequested(QPrinter* printer) {
  PrintState& s = State();
  // Pages are being drawn already: this request gets none.
  if (!printer || s.painter || s.previewmode) {
    GuiShell_PreviewCompleted();
    return;
  }
  s.preview = printer;
  s.previewmode = true;
  SavePrinterSize();
  s.previeworientation = printer->pageLayout().orientation();
  if (!Begin(*printer)) {
    System_SetLastErrorCode(JOBFAILED);
    GuiShell_PreviewCompleted();
    FinishPreview();
  }
  Gui::UpdateSize();
}

void Screen::PreviewFinished() {
  PrintState& s = State();
  if (s.dialog) {
    s.dialog->disconnect(QCoreApplication::instance());
    s.dialog->deleteLater();
    s.closed = s.dialog;
    s.dialog = nullptr;
  }
  FinishPreview();
  Alarm::Force(SCREEN_PRINTERCLASS);
}

Natural Screen::PreviewStatus() {
  PrintState& s = State();
  if (!s.dialog) return 0;
  return s.painter ? 2 : 1;
}

void Screen::PageSetup() {
  QPrinter* native = Screen_GetPrinter(true);
  native->setOutputFormat(QPrinter::NativeFormat);
  QPointer<QPageSetupDialog> dialog = new QPageSetupDialog(native);
  GuiShell_EnterModal();
  if (dialog) dialog->exec();
  GuiShell_LeaveModal();
  delete dialog;
  SaveMargins();
  ApplyPrintSettings();
  SavePrinterSize();
}

Frame* Screen::GetPrinterWindow() {
  PrintState& s = State();
  if (s.painter) return new Screen_Frame(*s.painter, s.job);
  return new Frame_Dummy();
}

int32_t Screen::PrinterWidth() { return State().width; }
int32_t Screen::PrinterHeight() { return State().height; }
Natural Screen::PrinterLeftMargin() { return State().margins[LEFTMARGIN]; }
Natural Screen::PrinterRightMargin() { return State().margins[RIGHTMARGIN]; }
Natural Screen::PrinterTopMargin() { return State().margins[TOPMARGIN]; }
Natural Screen::PrinterBottomMargin() { return State().margins[BOTTOMMARGIN]; }
void Screen::SetLeftMargin(Natural margin) { State().requested[LEFTMARGIN] = margin; }
void Screen::SetRightMargin(Natural margin) { State().requested[RIGHTMARGIN] = margin; }
void Screen::SetTopMargin(Natural margin) { State().requested[TOPMARGIN] = margin; }
void Screen::SetBottomMargin(Natural margin) { State().requested[BOTTOMMARGIN] = margin; }

void Screen_ShutdownPrinting() {
  PrintState& s = State();
  if (s.painter) EndJob();
  delete s.dialog;
  delete s.closed;
  delete s.native;
  delete s.pdf;
  s = PrintState();
}

void Screen_InstallPrintHooks() {
  GuiShell_previewhooks.begin = Screen::PreviewRequested;
  GuiShell_previewhooks.end = Screen::ScreenMode;
  GuiShell_previewhooks.finished = Screen::PreviewFinished;
}
