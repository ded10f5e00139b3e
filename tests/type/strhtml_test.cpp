// HTML and XML string functions: images, body tags, plain text, source
// prefixes and XML paths with their warnings.
#include "type/strhtml.h"

#include "strtest.h"

namespace {

// Each test gets the StringFunctionTest setup, so helpers such as S, Text and LoggedWarnings are
// available.
class StringHtmlTest : public StringFunctionTest {};

// PAGE has three img tags, one of them in head. The body's direct children are p, img, div and
// img, while b sits inside p.
const char* const PAGE =
    "<html><head><title>T</title><img src=\"head.png\"></head><body>\n"
    "<p>One &amp; <b>two</b></p><img src=\"a.png\"><div class=\"x\">three</div>"
    "<img src='b.png' alt=\"\"></body></html>";

TEST_F(StringHtmlTest, ImagesAndBodyTags) {
  String page = S(PAGE);
  EXPECT_EQ(String_Html::HtmlImageCount(page), 3u);
  EXPECT_EQ(String_Html::HtmlTagCount(page), 4u);
  // HtmlImagePos is 1-based, so the position is the 0-based offset of the src value plus one.
  // Index 0, or an index past the last image, gives 0.
  EXPECT_EQ(String_Html::HtmlImagePos(page, 2), std::string(PAGE).find("a.png") + 1);
  EXPECT_EQ(String_Html::HtmlImagePos(page, 0), 0u);
  EXPECT_EQ(String_Html::HtmlImagePos(page, 4), 0u);
  EXPECT_EQ(Text(String_Html::HtmlImageAt(page, 1)), "head.png");
  EXPECT_EQ(Text(String_Html::HtmlImageAt(page, 3)), "b.png");
  EXPECT_EQ(Text(String_Html::HtmlImageAt(page, 4)), "<null>");
  EXPECT_EQ(Text(String_Html::HtmlImageAt(page, 0)), "<null>");
  // Tag indexes count only the body's direct children: the nested b is skipped, so index 3 is the
  // div with its attributes, and 5 is past the four tags.
  EXPECT_EQ(Text(String_Html::HtmlTagAt(page, 1)), "p");
  EXPECT_EQ(Text(String_Html::HtmlTagAt(page, 3)), "div class=\"x\"");
  EXPECT_EQ(Text(String_Html::HtmlTagAt(page, 5)), "<null>");
  EXPECT_EQ(Text(String_Html::HtmlContentAt(page, 1)), "One &amp; <b>two</b>");
  EXPECT_EQ(Text(String_Html::HtmlContentAt(page, 2)), "");
  EXPECT_EQ(Text(String_Html::HtmlContentAt(page, 0)), "<null>");
  // The entity is decoded and tags are dropped without inserting spaces, so "two" and "three" run
  // together.
  EXPECT_EQ(Text(String_Html::HtmlToPlainText(page)), "T One & twothree");
  EXPECT_EQ(Text(String_Html::HtmlToPlainText(String())), "");
  EXPECT_EQ(String_Html::HtmlTagCount(String()), 0u);
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(StringHtmlTest, PrefixImages) {
  String page = S("<p><img src=\"a.png\"></p><img src='b.png'>");
  EXPECT_EQ(Text(String_Html::HtmlPrefixImages(page, S("http://h/"))),
            "<p><img src=\"http://h/a.png\"></p><img src='http://h/b.png'>");
  // An empty prefix, or a page without images, gives back the same bytes.
  EXPECT_EQ(String_Html::HtmlPrefixImages(page, S("")).Str(), page.Str());
  String noimages = S("<p>x</p>");
  EXPECT_EQ(String_Html::HtmlPrefixImages(noimages, S("p/")).Str(), noimages.Str());
  // Two images and a 16,380-byte prefix: 32,768 bytes fit, one more does not.
  String fits = S("<img src=\"a\"><img src=\"b\">");
  // Each `<img src="a">` is 13 bytes, so fits is 26 bytes and room = (32768 - 26) / 2 = 16371. 26
  // + 2 * 16371 = 32768, which is allowed; room + 1 gives 32770, which is null.
  uint32_t room = (32768 - fits.Length()) / 2;
  EXPECT_EQ(String_Html::HtmlPrefixImages(fits, S(std::string(room, 'x'))).Length(), 32768u);
  EXPECT_TRUE(String_Html::HtmlPrefixImages(fits, S(std::string(room + 1, 'x'))).IsNull());
}

TEST_F(StringHtmlTest, XmlPathContent) {
  const std::string feed =
      "<?xml version=\"1.0\"?><rss><channel><title>News &amp; more</title>"
      "<items>wrong</items><item><title>First</title><link>http://a/1</link></item>"
      "<item><title>Second</title></item></channel></rss>";
  // Each case lists the exact warnings its lookup should log.
  struct Case { const char* path; std::string content; std::vector<std::string> warnings; };
  // A path takes the first matching element, matches whole tag names (so "items" does not match
  // "item"), and gives its content with inner tags removed and entities decoded.
  const std::vector<Case> cases = {
      {"rss/channel/title", "News & more", {}},
      {"rss/channel/item/title", "First", {}},
      {"rss/channel/item/link", "http://a/1", {}},
      {"rss/channel/item", "Firsthttp://a/1", {}},
      {"RSS/channel", "<null>", {"Tag RSS not found"}},
      {"rss/channel/author", "<null>", {"Tag author not found"}},
      {"rss//channel", "<null>", {"XML path with empty component"}},
      {"/rss", "<null>", {"XML path with empty component"}},
      {"rss/", "<null>", {"XML path with empty component"}},
      {"", "<null>", {"XML path with empty component"}},
  };
  for (const Case& c : cases) {
    // The warning log is cleared before each case, so the warnings checked belong to that case
    // alone.
    std::remove("warnings.log");
    EXPECT_EQ(Text(String_Html::XmlPathContent(S(feed), S(c.path))), c.content) << c.path;
    EXPECT_EQ(LoggedWarnings(), c.warnings) << c.path;
  }
  // Upper-case text matches a lower-case path, as tag names do in HTML.
  EXPECT_EQ(Text(String_Html::XmlPathContent(S("<A><B x='1'>b</B></A>"), S("a/b"))), "b");
  // A null document gives a null result, not an empty one.
  EXPECT_EQ(Text(String_Html::XmlPathContent(String(), S("a"))), "<null>");
}

}  // namespace
