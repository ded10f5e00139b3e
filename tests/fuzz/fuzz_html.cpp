// Fuzzes the HTML reader: the element tree, images, the focus on the body,
// plain text, the comparison of two documents and the string functions over
// them. Every span lies inside the text, every link names an element or
// none, the plain text is never longer than the text, and putting a prefix
// before every image source leaves the images where the prefix says.
#include "fuzz_support.h"
#include "type/strhtml.h"
#include "util/autounlo.h"
#include "util/html.h"

namespace {

void CheckTree(const Html_Parser& p, uint32_t size) {
  auto inside = [&](uint32_t pos, uint32_t n) { return uint64_t(pos) + n <= size; };
  for (const Html_Image& image : p.Images()) FUZZ_ASSERT(inside(image.source_pos, image.source_size));
  if (p.FirstTag() == -1) return;
  // Walk every element reachable from the top level; links that loop would
  // pass the number of elements.
  std::vector<int32_t> stack = {p.FirstTag()};
  size_t visited = 0, most = size_t(size) + 1;
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    for (; i != -1; i = p.GetTag(i).next_tag) {
      FUZZ_ASSERT(++visited <= most);
      const Html_Tag& t = p.GetTag(i);
      FUZZ_ASSERT(inside(t.header_pos, t.header_size));
      FUZZ_ASSERT(inside(t.content_pos, t.content_size));
      Html_Span c = p.GetContentAt(i), h = p.GetHeaderAt(i);
      FUZZ_ASSERT(inside(c.pos, c.size) && inside(h.pos, h.size));
      if (t.first_subtag != -1) {
        FUZZ_ASSERT(t.last_subtag != -1);
        stack.push_back(t.first_subtag);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0 || size > String::MAXSTRINGLENGTH) return 0;
  AutoUnlocker<String> frame;
  bool xml = data[0] & 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  uint32_t n = uint32_t(size - 1);

  Html_Parser parser(text, n);
  parser.Parse(xml);
  CheckTree(parser, n);
  Html_Span body = parser.FocusBody();
  FUZZ_ASSERT(uint64_t(body.pos) + body.size <= n);
  CheckTree(parser, n);
  std::vector<char> plain(n + 1);
  char* end = parser.ToPlainText(plain.data());
  FUZZ_ASSERT(end >= plain.data() && size_t(end - plain.data()) <= n);

  // The document against its first half.
  Html_Parser half(text, n / 2);
  half.Parse(xml);
  int32_t equalstart = 0, difference = 0, changed = 0;
  parser.Diff(half, equalstart, difference, changed);
  FUZZ_ASSERT(equalstart >= 0 && changed >= 0);

  String html(text, n);
  Natural images = String_Html::HtmlImageCount(html);
  if (!xml) FUZZ_ASSERT(images == parser.Images().size());
  Natural tags = String_Html::HtmlTagCount(html);
  for (Natural i = 0; i <= tags + 1 && i < 64; i++) {
    String tag = String_Html::HtmlTagAt(html, i);
    String content = String_Html::HtmlContentAt(html, i);
    FUZZ_ASSERT(tag.Length() <= n && content.Length() <= n);
    if (i >= 1 && i <= tags) FUZZ_ASSERT(!tag.IsNull());
  }
  String prefix("pre/");
  String prefixed = String_Html::HtmlPrefixImages(html, prefix);
  for (Natural i = 1; i <= images + 1 && i < 64; i++) {
    String source = String_Html::HtmlImageAt(html, i);
    Natural pos = String_Html::HtmlImagePos(html, i);
    if (i > images) {
      FUZZ_ASSERT(source.IsNull() && pos == 0);
      continue;
    }
    FUZZ_ASSERT(pos >= 1 && pos - 1 + source.Length() <= n);
    FUZZ_ASSERT(memcmp(text + pos - 1, source.Str(), source.Length()) == 0);
    // The prefixed document, when it fits a string, has the same images,
    // each source behind the prefix.
    if (prefixed.IsNull()) continue;
    String moved = String_Html::HtmlImageAt(prefixed, i);
    FUZZ_ASSERT(moved.Length() == source.Length() + 4);
    FUZZ_ASSERT(memcmp(moved.Str(), "pre/", 4) == 0 && memcmp(moved.Str() + 4, source.Str(), source.Length()) == 0);
  }
  String plaintext = String_Html::HtmlToPlainText(html);
  FUZZ_ASSERT(plaintext.Length() <= n);
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  Fuzz_Seed("page", std::string("\0", 1) +
                        "<html><head><title>T</title></head><body><p class=a>One &amp; two &eacute;</p>"
                        "<img src=\"a.png\" alt=\"x\"><div><br><b>bold</b> AT&T</div><!-- note -->"
                        "<img src='b.png'/><a href=/x>link</a></body></html>");
  Fuzz_Seed("fragment", std::string("\0", 1) + "<p>a<p>b</i><ul><li>1<li>2</ul>&lt;&#65;&nbsp;&copy");
  Fuzz_Seed("xml", std::string("\1", 1) +
                       "<?xml version=\"1.0\"?><rss><channel><item><title>A</title><link>http://x</link>"
                       "</item><items/></channel></rss>");
}
