// The HTML-to-PDF printer: the source file laid out as a text document on pages
// of a given size in points, with fixed margins, at 92 dots per inch.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"

void LowFile::PrintHtmlToPdf(const String& sourcetext, const String& destinationtext, Natural width,
                             Natural height, Natural) {
  // Text layout needs fonts, which only a graphical run has.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    WriteWarning("PrintHtmlToPdf - not available in a windowless run");
    return;
  }
  std::string source, destination;
  if (!LowFile_Path(sourcetext, source) || !LowFile_Path(destinationtext, destination)) return;
  QFile file(QString::fromStdString(source));
  if (!LowFile_Regular(source) || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    WriteWarning("PrintHtmlToPdf - cannot open source file");
    return;
  }
  QString html = QString::fromUtf8(file.readAll());
  file.close();
  // The writer would fail without a word: say so.
  QFile target(QString::fromStdString(destination));
  if (!LowFile_Target(destination) || !target.open(QIODevice::WriteOnly)) {
    WriteWarning("PrintHtmlToPdf - cannot open destination file %s", destination.c_str());
    return;
  }
  target.close();
  QPdfWriter writer(QString::fromStdString(destination));
  writer.setResolution(92);
  writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::FuzzyMatch));
  writer.setPageMargins(QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter);
  QTextDocument document;
  document.setHtml(html);
  document.setDocumentMargin(0);
  document.documentLayout()->setPaintDevice(&writer);
  document.setPageSize(QSizeF(writer.width(), writer.height()));
  document.print(&writer);
}
