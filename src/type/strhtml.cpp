// HTML and XML string functions over the HTML scanner.
#include "type/strhtml.h"

#include <cstring>

#include "error/errors.h"
#include "type/strbuild.h"
#include "util/html.h"

namespace {

// The longest tag name an XML path component is cut to.
constexpr uint32_t MAX_COMPONENT = 32767;

// Converts size bytes of markup to plain text in a buffer of size + 1 bytes; the result's length
// is where the parser stopped writing.
String PlainText(const char* text, uint32_t size) {
  Html_Parser parser(text, size);
  String_Scratch<char> out(size + 1);
  char* end = parser.ToPlainText(out.data());
  return String(out.data(), (uint32_t)(end - out.data()));
}

// A parser over s, parsed.
struct Document {
  // Parsing happens here, so every Document is ready to query; xml selects the XML mode of Parse.
  explicit Document(const String& s, bool xml = false) : parser(s.Str(), s.Length()) { parser.Parse(xml); }
  Html_Parser parser;
};

// The body's n-th (1-based) top-level element, or -1.
int32_t BodyTag(Html_Parser& parser, Natural n) {
  // Counts n down along the body's top-level siblings; for n = 2 the first tag brings n to 1 and
  // the second to 0 and is returned. The walk ends after LastTag even if next_tag goes on.
  if (n == 0) return -1;
  parser.FocusBody();
  for (int32_t i = parser.FirstTag(); i != -1; i = parser.GetTag(i).next_tag) {
    if (--n == 0) return i;
    if (i == parser.LastTag()) break;
  }
  return -1;
}

String SpanOf(const Html_Parser& parser, Html_Span span) { return String(parser.Text() + span.pos, span.size); }

// The first sibling from start whose tag name is exactly name.
int32_t FindElement(const Html_Parser& parser, int32_t start, const char* name) {
  // FindTag can match a longer name that begins with name. A header equal to name, or followed by
  // whitespace or '/', is accepted: "item id=1" matches "item", "items" does not. A shorter header
  // is skipped and the search resumes from its next sibling.
  size_t length = strlen(name);
  for (int32_t i = parser.FindTag(start, name); i != -1; i = parser.FindTag(parser.GetTag(i).next_tag, name)) {
    const Html_Tag& tag = parser.GetTag(i);
    if (tag.header_size < length) continue;
    if (tag.header_size == length) return i;
    char after = parser.Text()[tag.header_pos + length];
    if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/') return i;
  }
  return -1;
}

bool HasEmptyComponent(const char* path, uint32_t size) {
  // A path is rejected when it is empty, starts or ends with '/', or holds "//", as in "a//b".
  if (size == 0 || path[0] == '/' || path[size - 1] == '/') return true;
  for (uint32_t i = 1; i < size; i++)
    if (path[i] == '/' && path[i - 1] == '/') return true;
  return false;
}

}  // namespace

Natural String_Html::HtmlImageCount(String html) { return (Natural)Document(html).parser.Images().size(); }

Natural String_Html::HtmlTagCount(String html) {
  Document doc(html);
  doc.parser.FocusBody();
  Natural count = 0;
  // Same walk as BodyTag, counting every top-level body element up to LastTag.
  for (int32_t i = doc.parser.FirstTag(); i != -1; i = doc.parser.GetTag(i).next_tag) {
    count++;
    if (i == doc.parser.LastTag()) break;
  }
  return count;
}

Natural String_Html::HtmlImagePos(String html, Natural n) {
  Document doc(html);
  // n is 1-based, and the returned position is source_pos + 1, so 0 can mean an n out of range.
  if (n == 0 || n > doc.parser.Images().size()) return 0;
  return doc.parser.Images()[n - 1].source_pos + 1;
}

String String_Html::HtmlToPlainText(String html) { return PlainText(String_Bytes(html), html.Length()); }

String String_Html::HtmlImageAt(String html, Natural n) {
  Document doc(html);
  if (n == 0 || n > doc.parser.Images().size()) return String();
  const Html_Image& image = doc.parser.Images()[n - 1];
  return SpanOf(doc.parser, Html_Span{image.source_pos, image.source_size});
}

String String_Html::HtmlTagAt(String html, Natural n) {
  Document doc(html);
  int32_t tag = BodyTag(doc.parser, n);
  return tag == -1 ? String() : SpanOf(doc.parser, doc.parser.GetHeaderAt(tag));
}

String String_Html::HtmlContentAt(String html, Natural n) {
  Document doc(html);
  int32_t tag = BodyTag(doc.parser, n);
  return tag == -1 ? String() : SpanOf(doc.parser, doc.parser.GetContentAt(tag));
}

String String_Html::HtmlPrefixImages(String html, String prefix) {
  if (prefix.IsEmpty()) return html;
  Document doc(html);
  const auto& images = doc.parser.Images();
  if (images.empty()) return html;
  // The total is summed in 64 bits so it cannot wrap before the check against the limit; a result
  // too long is the null string.
  uint64_t total = html.Length() + (uint64_t)images.size() * prefix.Length();
  if (total > String::MAXSTRINGLENGTH) return String();
  char* out;
  String result = String_New((uint32_t)total, out);
  uint32_t copied = 0;
  for (const Html_Image& image : images) {
    // Each round copies the text up to the next image's source and then the prefix, so copied must
    // only grow: this relies on Images() listing images by ascending source_pos.
    memcpy(out, html.Str() + copied, image.source_pos - copied);
    out += image.source_pos - copied;
    memcpy(out, prefix.Str(), prefix.Length());
    out += prefix.Length();
    copied = image.source_pos;
  }
  memcpy(out, html.Str() + copied, html.Length() - copied);
  return result;
}

String String_Html::XmlPathContent(String xml, String path) {
  const char* p = String_Bytes(path);
  // The path is non-empty after this check, so the loop below runs at least once and found is set
  // before its content is read.
  if (HasEmptyComponent(p, path.Length())) {
    WriteWarning("XML path with empty component");
    return String();
  }
  Document doc(xml, true);
  String_Scratch<char> name(MAX_COMPONENT + 1);
  int32_t candidates = doc.parser.FirstTag();
  int32_t found = -1;
  for (uint32_t start = 0; start < path.Length();) {
    const char* slash = (const char*)memchr(p + start, '/', path.Length() - start);
    uint32_t end = slash ? (uint32_t)(slash - p) : path.Length();
    // A component longer than MAX_COMPONENT is cut to that many bytes before it is searched.
    uint32_t length = end - start < MAX_COMPONENT ? end - start : MAX_COMPONENT;
    memcpy(name.data(), p + start, length);
    name[length] = 0;
    found = FindElement(doc.parser, candidates, name.data());
    if (found == -1) {
      WriteWarning("Tag %s not found", name.data());
      return String();
    }
    // The next component is searched only among the children of the element just found.
    candidates = doc.parser.GetTag(found).first_subtag;
    // Skipping the slash moves start past the path's length after the last component, which ends
    // the loop.
    start = end + 1;
  }
  Html_Span content = doc.parser.GetContentAt(found);
  return PlainText(doc.parser.Text() + content.pos, content.size);
}
