// Printing: one job of Gui::PrinterMode2, Gui::Print of a 50-page tree of
// text panes and Gui::ScreenMode, writing a PDF file, against the same
// texts drawn page by page with QPainter on a QPrinter in PDF mode (one
// printer kept, as the screen module keeps its own). Offscreen platform.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "benchdir.h"
#include "render/font.h"
#include "render/gui.h"
#include "render/pagewi.h"
#include "render/pane.h"
#include "render/screen.h"
#include "render/textwi.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

namespace {

constexpr uint32_t kPages = 50;

std::string PageText(uint32_t page) { return "This is the text of page " + std::to_string(page + 1); }

std::string PdfPath(const char* name) { return BenchDirectory() + "/" + name; }

void StartPools() {
  static bool started = false;
  if (started) return;
  FastMemory<100>::Start();
  FastMemory<400>::Start();
  FastMemory<0>::Start();
  started = true;
}

// A stack of kPages pages, each a pane with its text.
std::unique_ptr<Pane> Tree() {
  auto* stack = new PageWidget();
  stack->SetPageCount(kPages);
  for (uint32_t p = 0; p < kPages; ++p) {
    auto* pane = new Pane();
    auto* text = new TextWidget(false, false);
    std::string t = PageText(p);
    text->SetContent(String(t.c_str()));
    pane->SetWidget(text);
    stack->SetPage(p, pane);
  }
  auto root = std::make_unique<Pane>();
  root->SetWidget(stack);
  return root;
}

void BM_GuiPrintToPdf(benchmark::State& state) {
  StartPools();
  AutoUnlocker<String> frame;
  std::unique_ptr<Pane> tree = Tree();
  const std::string file = PdfPath("gui.pdf");
  for (auto _ : state) {
    Gui::PrinterMode2(file);
    if (!Screen::IsPrinterMode()) abort();
    Gui::Print(*tree);
    Gui::ScreenMode();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_GuiPrintToPdf)->Unit(benchmark::kMillisecond);

void BM_QPainterToPdf(benchmark::State& state) {
  StartPools();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(PdfPath("qpainter.pdf")));
  // The font the printer frame starts with.
  const QFont font = Screen_TranslateFont(false, Font(std::string_view()));
  std::vector<QString> texts;
  for (uint32_t p = 0; p < kPages; ++p) texts.push_back(QString::fromStdString(PageText(p)));
  for (auto _ : state) {
    QPainter painter;
    if (!painter.begin(&printer)) abort();
    painter.setFont(font);
    QFontMetrics metrics(font, painter.device());
    int baseline = metrics.leading() + metrics.ascent();
    for (uint32_t p = 0; p < kPages; ++p) {
      if (p > 0) printer.newPage();
      painter.drawText(QPoint(0, baseline), texts[p]);
    }
    painter.end();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_QPainterToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Screen::Shutdown();
  // Through exit: the process's folder, with the PDF files, is removed.
  exit(0);
}
