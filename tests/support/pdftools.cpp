// poppler's pdfinfo and pdftotext over the tests' PDF files.
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// The tool's exit code and output, without judging them.
int Run(const QString& program, const QStringList& arguments, QByteArray& out) {
  // A run that does not finish within 60 s adds a non-fatal failure and yields -1. A crash also
  // yields -1 through the exit-status check, so callers cannot tell a timeout from a crash.
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) {
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return -1;
  }
  out = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Q(const std::string& path) { return QString::fromStdString(path); }

}  // namespace

// Expects exit code 0 and logs the full command line on failure, but still returns whatever output
// was read, so the caller's own checks run as well.
QByteArray Pdf_Tool(const QString& program, const QStringList& arguments) {
  QByteArray out;
  int code = Run(program, arguments, out);
  EXPECT_EQ(code, 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
  return out;
}

int Pdf_Pages(const std::string& path) {
  QByteArray out;
  // Calls Run directly, so a failing pdfinfo adds no expectation and only gives -1. The same -1
  // comes back when no "Pages:" line is found.
  if (Run("pdfinfo", {Q(path)}, out) != 0) return -1;
  QRegularExpressionMatch m = QRegularExpression("^Pages: +(\\d+)$", QRegularExpression::MultilineOption)
                                  .match(QString::fromUtf8(out));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF Pdf_PageSize(const std::string& path) {
  QString info = QString::fromUtf8(Pdf_Tool("pdfinfo", {Q(path)}));
  // Reads the width and height in points from a line such as "Page size: 612 x 792 pts", giving
  // QSizeF(612, 792). If the line is missing, this fails the test and returns an empty size.
  QRegularExpressionMatch m =
      QRegularExpression("^Page size: +([0-9.]+) x ([0-9.]+) pts", QRegularExpression::MultilineOption)
          .match(info);
  EXPECT_TRUE(m.hasMatch()) << info.toStdString();
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

std::string Pdf_PageText(const std::string& path, int page) {
  QString n = QString::number(page);
  // Giving the same page as both first (-f) and last (-l) extracts just that page. -layout keeps
  // the physical arrangement of the text, and "-" sends it to standard output.
  return Pdf_Tool("pdftotext", {"-f", n, "-l", n, "-layout", Q(path), "-"}).toStdString();
}

std::vector<Pdf_Word> Pdf_Words(const std::string& path, int page) {
  QString n = QString::number(page);
  // -bbox writes the page as XHTML in which each word element carries its box in the attributes
  // xMin, yMin, xMax and yMax. All other elements are skipped.
  QXmlStreamReader xml(Pdf_Tool("pdftotext", {"-f", n, "-l", n, "-bbox", Q(path), "-"}));
  std::vector<Pdf_Word> words;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
    Pdf_Word word;
    QXmlStreamAttributes a = xml.attributes();
    word.xmin = a.value("xMin").toDouble();
    word.ymin = a.value("yMin").toDouble();
    word.xmax = a.value("xMax").toDouble();
    word.ymax = a.value("yMax").toDouble();
    // readElementText consumes the word's text and its end element, so the loop goes on with the
    // next element.
    word.text = xml.readElementText().toStdString();
    words.push_back(word);
  }
  return words;
}
