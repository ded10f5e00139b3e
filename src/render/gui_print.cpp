// The facade's printing: a pane tree drawn page by page on the printer's
// frame, the printer and screen modes, the queued page setup, the printer
// size the program reads, and the margins the application asks for. Without
// a display all of it does nothing and no printer is made.
#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "render/frame.h"
#include "render/gui.h"
#include "render/gui_shell.h"
#include "render/pane.h"
#include "render/screen.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "util/alarm.h"
#include "util/startup.h"

namespace {

// Selects the PDF printer for a preview; the preview names no file.
const char PDFPREVIEW[] = "must_not_be_empty";

Natural Gui_printer_width = 0;
Natural Gui_printer_height = 0;

// A size as the program reads it: none below 0.
Natural Size(int32_t n) { return n > 0 ? Natural(n) : 0; }

// The hooks' view of the facade.
void PrintTree(Distinct& root) {
  if (Pane* pane = dynamic_cast<Pane*>(&root)) Gui::Print(*pane);
}
void PrinterMode2(const StdString& name) { Gui::PrinterMode2(std::string_view(name.data(), name.size())); }
void SetMargins(Natural left, Natural right, Natural top, Natural bottom) {
  Gui::SetLeftMargin(left);
  Gui::SetRightMargin(right);
  Gui::SetTopMargin(top);
  Gui::SetBottomMargin(bottom);
}
Natural PreviewStatus() { return Gui::Windowless() ? 0 : Screen::PreviewStatus(); }

}  // namespace

void Gui::Print(Pane& root) {
  if (Windowless()) return;
  Frame* frame = Screen::GetPrinterWindow();
  uint32_t pages = std::max<uint32_t>(root.PageCount(), 1);
  for (uint32_t page = 0; page < pages; ++page) {
    if (!frame->PageHidden()) root.Redraw(*frame);
    if (page + 1 < pages) frame->NextPage();
  }
  delete frame;
}

void Gui::PrinterMode() {
  if (!Windowless()) Screen::PrinterMode("", false);
}
void Gui::PreviewMode() {
  if (!Windowless()) Screen::PrinterMode("", true);
}
void Gui::PdfPreviewMode() {
  if (!Windowless()) Screen::PrinterMode(PDFPREVIEW, true);
}
void Gui::PrinterMode2(std::string_view name) {
  if (!Windowless()) Screen::PrinterMode(name, false);
}

void Gui::ScreenMode() {
  if (Windowless()) return;
  Screen::ScreenMode();
  Startable::StartAll();
}

void Gui::PageSetup() {
  if (Windowless()) return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), "DelayedPageSetup", Qt::QueuedConnection);
}

void Gui::DelayedPageSetup() {
  if (Windowless()) return;
  Screen::PageSetup();
  UpdateSize();
}

void Gui::UpdateSize() {
  if (Windowless()) return;
  Gui_printer_width = Size(Screen::PrinterWidth());
  Gui_printer_height = Size(Screen::PrinterHeight());
  Alarm::Force(SCREEN_PRINTERCLASS);
  Startable::StartAll();
}

Natural Gui::PrinterWidth() { return Gui_printer_width; }
Natural Gui::PrinterHeight() { return Gui_printer_height; }

void Gui::SetLeftMargin(Natural margin) { Screen::SetLeftMargin(margin); }
void Gui::SetRightMargin(Natural margin) { Screen::SetRightMargin(margin); }
void Gui::SetTopMargin(Natural margin) { Screen::SetTopMargin(margin); }
void Gui::SetBottomMargin(Natural margin) { Screen::SetBottomMargin(margin); }

void Gui_InstallPrintHooks() {
  SystemMethod_printhooks = {PrintTree,    Gui::PrinterMode, Gui::PreviewMode, Gui::PdfPreviewMode,
                             PrinterMode2, Gui::ScreenMode,  Gui::PageSetup};
  SystemColumn_printer = {Gui::PrinterWidth,
                          Gui::PrinterHeight,
                          Screen::PrinterLeftMargin,
                          Screen::PrinterRightMargin,
                          Screen::PrinterTopMargin,
                          Screen::PrinterBottomMargin,
                          PreviewStatus};
  if (!Gui::Windowless()) GuiShell_settingshooks.setmargins = SetMargins;
}

void Gui_RemovePrintHooks() {
  SystemMethod_printhooks = SystemMethod_PrintHooks();
  SystemColumn_printer = SystemColumn_Printer();
  GuiShell_settingshooks.setmargins = nullptr;
  Gui_printer_width = 0;
  Gui_printer_height = 0;
}
