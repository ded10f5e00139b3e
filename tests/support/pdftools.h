// The PDF files the tests print, read with poppler's tools: a tool's
// output, the page count and size, a page's text and its words with their
// boxes.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// Runs the tool and gives its standard output; a failure fails the test.
QByteArray Pdf_Tool(const QString& program, const QStringList& arguments);
// The document's page count; -1 when pdfinfo cannot read it (no file, or
// an incomplete one).
int Pdf_Pages(const std::string& path);
// The size of the first page in points.
QSizeF Pdf_PageSize(const std::string& path);
// The text of one page (from 1).
std::string Pdf_PageText(const std::string& path, int page);

// A word of a page and its box in points from the page's top left.
struct Pdf_Word {
  std::string text;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};
std::vector<Pdf_Word> Pdf_Words(const std::string& path, int page);
