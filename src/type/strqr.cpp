// QR codes as SVG text. The first page carries the document head; every page
// holds one path of at most 1,000 dark modules in horizontal runs; the last
// page closes the document. A 4-module quiet zone surrounds the symbol.
#include "type/strqr.h"

#include <qrcodegen/qrcodegen.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int QUIET_ZONE = 4;
constexpr uint32_t PAGE_MODULES = 1000;
// Data bits of the largest symbol (version 40) at error correction level LOW.
constexpr int MAX_DATA_BITS = 2956 * 8;

void AppendRun(std::string& out, int x, int y, int n) {
  char run[64];
  snprintf(run, sizeof run, "%sM%d,%dh%dv1h-%dz", out.back() == '"' ? "" : " ", x + QUIET_ZONE, y + QUIET_ZONE, n,
           n);
  out += run;
}

}  // namespace

String String_Qr::QrCode(String text, Natural page) {
  if (page == 0) return String();
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  // The library refuses a text that does not fit by throwing: check first.
  std::vector<QrSegment> segments = QrSegment::makeSegments(text.Str() ? text.Str() : "");
  int bits = QrSegment::getTotalBits(segments, QrCode::MAX_VERSION);
  if (bits < 0 || bits > MAX_DATA_BITS) return String();
  QrCode qr = QrCode::encodeSegments(segments, QrCode::Ecc::LOW);
  int size = qr.getSize();

  std::string out;
  if (page == 1) {
    char head[400];
    snprintf(head, sizeof head,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
             "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 %d %d\" stroke=\"none\">\n"
             "\t<rect width=\"100%%\" height=\"100%%\" fill=\"none\"/>\n",
             size + 2 * QUIET_ZONE, size + 2 * QUIET_ZONE);
    out += head;
  }
  out += "\t<path d=\"";
  uint64_t skip = (uint64_t)(page - 1) * PAGE_MODULES;
  uint64_t seen = 0;  // dark modules met so far
  uint32_t taken = 0;
  for (int y = 0; y < size; y++) {
    int runstart = -1;
    for (int x = 0; x < size; x++) {
      bool dark = qr.getModule(x, y);
      if (dark) seen++;
      bool take = dark && seen > skip && taken < PAGE_MODULES;
      if (take) {
        if (runstart < 0) runstart = x;
        taken++;
      } else if (runstart >= 0) {
        AppendRun(out, runstart, y, x - runstart);
        runstart = -1;
      }
    }
    if (runstart >= 0) AppendRun(out, runstart, y, size - runstart);
  }
  out += "\" fill=\"#000000\"/>\n";
  // The last page holds the last dark module.
  if (seen <= skip + PAGE_MODULES) out += "</svg>\n";
  return String(out.data(), (uint32_t)out.size());
}
