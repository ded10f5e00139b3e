// Fuzzes the XML-path reader: the input is a path, a NUL, and the XML text.
// The content found is plain text of the document, never longer than it,
// and every shorter prefix of the path is found as well.
#include <cstring>

#include "fuzz_support.h"
#include "type/strhtml.h"
#include "util/autounlo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size > String::MAXSTRINGLENGTH) return 0;
  AutoUnlocker<String> frame;
  const char* text = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(memchr(text, 0, size));
  size_t pathsize = nul ? size_t(nul - text) : 0;
  const char* xml = nul ? nul + 1 : text;
  size_t xmlsize = size - size_t(xml - text);
  String path(text, unsigned(pathsize));
  String document(xml, unsigned(xmlsize));
  String content = String_Html::XmlPathContent(document, path);
  FUZZ_ASSERT(content.Length() <= xmlsize);
  // Every prefix of a path that was found is found too.
  const char* slash = static_cast<const char*>(memrchr(text, '/', pathsize));
  if (slash && !content.IsNull())
    FUZZ_ASSERT(!String_Html::XmlPathContent(document, String(text, unsigned(slash - text))).IsNull());
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  const std::string rss =
      "<?xml version=\"1.0\"?><rss><channel><title>News</title><item><title>First</title>"
      "<link>http://example.org/1</link><description>A &amp; B</description></item>"
      "<items><title>not this</title></items></channel></rss>";
  Fuzz_Seed("rss-title", std::string("rss/channel/item/title", 22) + '\0' + rss);
  Fuzz_Seed("rss-link", std::string("rss/channel/item/link") + '\0' + rss);
  Fuzz_Seed("missing", std::string("rss/channel/none") + '\0' + rss);
  Fuzz_Seed("nested", std::string("a/b/c") + '\0' + "<a x='1'><b/><b><c>deep<d>er</d></c></b></a>");
}
