// QR codes as SVG pages: the drawing, rendered and decoded by outside tools,
// gives the text back; pages hold at most 1,000 dark modules; texts beyond
// the largest symbol give nothing.
#include "type/strqr.h"

#include <cstdio>
#include <cstring>

#include "strtest.h"

namespace {

class StringQrTest : public StringFunctionTest {};

struct Drawing {
  std::string svg;   // the pages joined
  int pages = 0;
  std::vector<long> darkperpage;
};

Drawing Draw(const std::string& text) {
  Drawing d;
  String s = S(text);
  for (Natural page = 1; page < 100; page++) {
    std::string part = Text(String_Qr::QrCode(s, page));
    if (part == "<null>") break;
    d.pages++;
    long dark = 0;
    for (size_t at = part.find('M'); at != std::string::npos; at = part.find('M', at + 1)) {
      int x, y, n, back;
      EXPECT_EQ(sscanf(part.c_str() + at, "M%d,%dh%dv1h-%dz", &x, &y, &n, &back), 4) << part.substr(at, 20);
      EXPECT_EQ(n, back);
      dark += n;
    }
    d.darkperpage.push_back(dark);
    d.svg += part;
    if (part.find("</svg>") != std::string::npos) break;
  }
  return d;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Renders the drawing with rsvg-convert and reads it back with zbarimg.
std::string Decode(const Drawing& d, const std::string& name) {
  WriteFileText(name + ".svg", d.svg);
  size_t box = d.svg.find("viewBox=\"0 0 ");
  EXPECT_NE(box, std::string::npos);
  int pixels = atoi(d.svg.c_str() + box + 13) * 4;
  std::string render = "rsvg-convert -b white -w " + std::to_string(pixels) + " -h " + std::to_string(pixels) +
                       " -o " + name + ".png " + name + ".svg 2>/dev/null";
  EXPECT_EQ(system(render.c_str()), 0) << render;
  // Binary output: the bytes of the symbol, not a guess at their encoding.
  std::string scan = "zbarimg -q --raw -Sbinary " + name + ".png > " + name + ".txt";
  EXPECT_EQ(system(scan.c_str()), 0) << scan;
  std::string out = ReadFileText(name + ".txt");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(StringQrTest, DecodesBackToTheText) {
  std::string long_text;
  for (int i = 0; long_text.size() < 1500; i++) long_text += "line " + std::to_string(i) + ", ";
  const std::string texts[] = {
      "HELLO",
      "https://example.org/a?b=c&d=<e>",
      "gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
      long_text,
  };
  int n = 0;
  for (const std::string& text : texts) {
    Drawing d = Draw(text);
    ASSERT_GE(d.pages, 1) << text;
    EXPECT_EQ(d.svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_EQ(Count(d.svg, "<path "), d.pages) << "one path per page";
    EXPECT_EQ(Count(d.svg, "<svg "), 1);
    EXPECT_EQ(Count(d.svg, "</svg>"), 1);
    for (size_t i = 0; i + 1 < d.darkperpage.size(); i++) EXPECT_EQ(d.darkperpage[i], 1000) << "page " << i + 1;
    EXPECT_LE(d.darkperpage.back(), 1000);
    EXPECT_EQ(Decode(d, "qr" + std::to_string(n++)), text);
  }
  EXPECT_GT(Draw(long_text).pages, 3);
}

TEST_F(StringQrTest, PageLayout) {
  std::string first = Text(String_Qr::QrCode(S("HELLO"), 1));
  EXPECT_NE(first.find("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\""), std::string::npos);
  EXPECT_NE(first.find("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 29 29\" "
                       "stroke=\"none\">"),
            std::string::npos);  // a version-1 symbol of 21 modules and its quiet zone
  EXPECT_NE(first.find("<rect width=\"100%\" height=\"100%\" fill=\"none\"/>"), std::string::npos);
  EXPECT_NE(first.find("<path d=\"M4,4h7v1h-7z "), std::string::npos);  // the top row of a finder pattern
  EXPECT_NE(first.find("\" fill=\"#000000\"/>\n</svg>\n"), std::string::npos);
  // Beyond the last page: an empty path that closes the document.
  EXPECT_EQ(Text(String_Qr::QrCode(S("HELLO"), 2)), "\t<path d=\"\" fill=\"#000000\"/>\n</svg>\n");
  EXPECT_EQ(Text(String_Qr::QrCode(S("HELLO"), 0)), "<null>");
}

// The largest symbol holds 2,953 bytes at level LOW; a longer text gives null.
TEST_F(StringQrTest, TooLongForAnySymbol) {
  EXPECT_FALSE(String_Qr::QrCode(S(std::string(2953, 'a')), 1).IsNull());
  EXPECT_TRUE(String_Qr::QrCode(S(std::string(2954, 'a')), 1).IsNull());
  EXPECT_TRUE(String_Qr::QrCode(S(std::string(32768, '7')), 1).IsNull());
  EXPECT_FALSE(String_Qr::QrCode(String(), 1).IsNull());
}

}  // namespace
