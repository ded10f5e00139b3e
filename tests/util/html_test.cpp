// HTML scanning: element tree, body focus, images, plain text with entities,
// warnings on malformed text, and the element-wise difference of documents.
#include "util/html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "util/htmlent.h"

namespace {

class HtmlTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
  }
};

// Runs ToPlainText into a buffer one byte longer than the input, pre-filled with 0x7f, and returns
// the bytes up to the end pointer it gives back. The plain text must never be longer than the
// HTML, so the spare last byte must still hold 0x7f. For example, "&thorn" is six bytes in and two
// bytes out.
std::string PlainText(const std::string& html) {
  Html_Parser parser(html.data(), (uint32_t)html.size());
  std::string out(html.size() + 1, '\x7f');
  char* end = parser.ToPlainText(out.data());
  EXPECT_LE(end - out.data(), (long)html.size()) << html;
  EXPECT_EQ(out.back(), '\x7f') << "wrote past the input's size: " << html;
  return out.substr(0, end - out.data());
}

// Spans are byte offsets into the text the parser was built over, so that same string must be
// passed in here.
std::string SpanText(const std::string& text, Html_Span span) { return text.substr(span.pos, span.size); }

// The header is the text between '<' and '>', without the brackets: for <img src="x.png"> it is
// img src="x.png".
std::string Header(const Html_Parser& p, const std::string& text, int32_t i) {
  return SpanText(text, p.GetHeaderAt(i));
}

// The content is the text between the end of the opening tag and the start of its closing tag. It
// is empty for void, self-closing and declaration elements.
std::string Content(const Html_Parser& p, const std::string& text, int32_t i) {
  return SpanText(text, p.GetContentAt(i));
}

// The opening tag texts of the top-level elements, in order.
std::vector<std::string> TopHeaders(const Html_Parser& p, const std::string& text) {
  std::vector<std::string> list;
  // Follows the next_tag links of the top-level siblings from FirstTag. The walk stops at -1 or
  // once LastTag has been added.
  for (int32_t i = p.FirstTag(); i != -1; i = p.GetTag(i).next_tag) {
    list.push_back(Header(p, text, i));
    if (i == p.LastTag()) break;
  }
  return list;
}

// Collects the src value of each image the parser recorded, without its quotes, in document order.
std::vector<std::string> Sources(const std::string& html) {
  Html_Parser p(html.data(), (uint32_t)html.size());
  p.Parse();
  std::vector<std::string> list;
  for (const Html_Image& image : p.Images()) list.push_back(html.substr(image.source_pos, image.source_size));
  return list;
}

// The cases show the rules. Tags, comments and declarations vanish, and a known entity name
// becomes its UTF-8 bytes. An unknown name followed by ';' vanishes with the ';', and so does a
// decimal reference. Text that forms no such reference stays as written. Each line feed becomes a
// blank, while a carriage return is kept.
TEST_F(HtmlTest, PlainTextCases) {
  struct Case { const char* html; const char* plain; };
  const Case cases[] = {
      {"<p>a</p>\n&amp;", "a &"},
      {"x&sup2;", "x\xC2\xB2"},
      {"&thorn", "\xC3\xBE"},
      {"&thorn;x", "\xC3\xBEx"},
      {"&yen 5; 6", "\xC2\xA5 5; 6"},  // a name kept without ";" ends at its last letter
      {"a&bogus;b", "ab"},             // unknown names disappear with their ";"
      {"a&#233;b", "ab"},              // so do numeric references
      {"AT&T", "AT&T"},                // not an entity: plain text
      {"AT&T and &amp", "AT&T and &amp"},
      {"&thornx", "&thornx"},
      {"& b; &; &#; &#x41;", "& b; &; &#; &#x41;"},
      {"trailing &", "trailing &"},
      {"&AMP;&LT;&GT;&QUOT;&apos;&percnt;", "&<>\"'%"},
      {"&lt;b&gt;", "<b>"},
      {"&euro;&hearts;&xi", "\xE2\x82\xAC\xE2\x99\xA5\xCE\xBE"},
      {"one<br/>two<br>three", "onetwothree"},
      {"<a href=\"x>y\" title='>'>t</a>", "t"},
      {"<a href=/x/y>t</a>", "t"},
      {"<!-- <b> and > -->c", "c"},
      {"<!DOCTYPE html>d", "d"},
      {"l1\nl2\r\n", "l1 l2\r "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainText(c.html), c.plain) << c.html;
}

// Every HTML 4.01 character reference, as an outside list gives it, decodes
// to its character; the table adds only the six extras.
TEST_F(HtmlTest, EntityTableMatchesOutsideList) {
  // Asks Python's html.entities module for every name, with its code point and the UTF-8 bytes of
  // that character in hex, one name per line. The test needs /usr/bin/python3.
  FILE* pipe = popen(
      "/usr/bin/python3 -c \"import html.entities as h\n"
      "for n, c in sorted(h.name2codepoint.items()): print(n, c, chr(c).encode().hex())\"",
      "r");
  ASSERT_NE(pipe, nullptr);
  // The buffers hold the widths fscanf is limited to, 31 and 15 characters, plus the terminator.
  char name[32], hex[16];
  unsigned code;
  int count = 0;
  while (fscanf(pipe, "%31s %u %15s", name, &code, hex) == 3) {
    count++;
    std::string n = name;
    const Html_Entity* e = Html_Entities::Find(n.data(), n.size(), true);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_EQ(e->code, code) << n;
    std::string utf8;
    // Turns each pair of hex digits into one byte, so "c3be" gives the bytes 0xC3 0xBE that
    // PlainText must produce for "&thorn;".
    for (size_t i = 0; i + 1 < strlen(hex); i += 2) utf8 += (char)std::stoi(std::string(hex + i, 2), nullptr, 16);
    EXPECT_EQ(PlainText("&" + n + ";"), utf8) << n;
  }
  // A non-zero status means the Python script failed, so the names read may not be the full list.
  ASSERT_EQ(pclose(pipe), 0);
  // The list has 252 names. The table holds those plus the six extras checked below, 258 in all.
  EXPECT_EQ(count, 252);

  ASSERT_EQ(Html_Entities::Count(), 258u);
  struct Extra { const char* name; uint32_t code; };
  for (Extra x : {Extra{"AMP", 38}, {"GT", 62}, {"LT", 60}, {"QUOT", 34}, {"apos", 39}, {"percnt", 37}}) {
    const Html_Entity* e = Html_Entities::Find(x.name, strlen(x.name), true);
    ASSERT_NE(e, nullptr) << x.name;
    EXPECT_EQ(e->code, x.code);
  }
  // The table must be in strictly ascending strcmp order, so no name appears twice. Its names
  // stored without ';' are the ones accepted without a following ';'.
  std::string bare;
  const Html_Entity* table = Html_Entities::Table();
  for (size_t i = 0; i < Html_Entities::Count(); i++) {
    if (i > 0) {
      EXPECT_LT(strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
    }
    if (!strchr(table[i].name, ';')) bare += std::string(table[i].name) + " ";
  }
  EXPECT_EQ(bare,
            "thorn tilde times trade uArr uacute uarr ucirc ugrave uml upsih upsilon uuml weierp "
            "xi yacute yen yuml zeta zwj zwnj ");
  // Names that need ";" are not found without it.
  EXPECT_EQ(Html_Entities::Find("amp", 3, false), nullptr);
  // uml is stored bare, so it is found even when no ';' follows.
  EXPECT_NE(Html_Entities::Find("uml", 3, false), nullptr);
}

TEST_F(HtmlTest, ParsesTreeAndFocusesBody) {
  const std::string text =
      "<!DOCTYPE html><HTML><head><title>T</title></head>\n<Body class=\"b\">"
      "<p>a<b>b</b></p><br><img src=\"x.png\"><hr/><p>c</p></Body></HTML>";
  Html_Parser p(text.data(), (uint32_t)text.size());
  p.Parse();
  EXPECT_EQ(TopHeaders(p, text), (std::vector<std::string>{"!DOCTYPE html", "HTML"}));
  // Children are completed before their parents.
  EXPECT_EQ(Header(p, text, 1), "title");
  EXPECT_EQ(Header(p, text, 2), "head");
  EXPECT_EQ(Header(p, text, 3), "b");
  EXPECT_EQ(Header(p, text, 4), "p");
  EXPECT_EQ(Content(p, text, 4), "a<b>b</b>");
  // FocusBody gives the span of the body's content and makes the body's children the new top
  // level. The upper-case <HTML> and <Body> are still found.
  Html_Span body = p.FocusBody();
  EXPECT_EQ(SpanText(text, body), "<p>a<b>b</b></p><br><img src=\"x.png\"><hr/><p>c</p>");
  EXPECT_EQ(TopHeaders(p, text), (std::vector<std::string>{"p", "br", "img src=\"x.png\"", "hr", "p"}));
  // The last top-level tag is the second p. Its prev_tag is hr, which has no content, and the tag
  // before hr is img.
  int32_t last = p.LastTag();
  EXPECT_EQ(Content(p, text, last), "c");
  EXPECT_EQ(p.GetTag(last).next_tag, -1);
  EXPECT_EQ(Header(p, text, p.GetTag(last).prev_tag), "hr");
  EXPECT_EQ(p.GetTag(p.GetTag(last).prev_tag).content_size, 0u);
  // FindTag searches onward from the given tag and gives -1 when no element has the name.
  EXPECT_EQ(p.FindTag(p.FirstTag(), "img"), p.GetTag(p.GetTag(last).prev_tag).prev_tag);
  EXPECT_EQ(p.FindTag(p.FirstTag(), "table"), -1);
  EXPECT_TRUE(LoggedWarnings().empty());
}

// Without an html element, FocusBody keeps the whole text and the old top level. With html but no
// body, it narrows to the html element's content.
TEST_F(HtmlTest, FocusBodyWithoutHtmlKeepsTopLevel) {
  const std::string text = "<p>one</p><div>two</div>";
  Html_Parser p(text.data(), (uint32_t)text.size());
  p.Parse();
  Html_Span all = p.FocusBody();
  EXPECT_EQ(all.pos, 0u);
  EXPECT_EQ(all.size, text.size());
  EXPECT_EQ(TopHeaders(p, text), (std::vector<std::string>{"p", "div"}));

  const std::string nobody = "<html><p>x</p><p>y</p></html>";
  Html_Parser q(nobody.data(), (uint32_t)nobody.size());
  q.Parse();
  EXPECT_EQ(SpanText(nobody, q.FocusBody()), "<p>x</p><p>y</p>");
  EXPECT_EQ(TopHeaders(q, nobody), (std::vector<std::string>{"p", "p"}));
}

// Here </p> closes b, the innermost open element, and the later </b> closes p, so p's content runs
// up to that </b>. colgroup at the very end is void, so it raises no end-of-file warning.
TEST_F(HtmlTest, ElementShapes) {
  // Any closing tag closes the innermost element; void and self-closing
  // elements and declarations have no content.
  const std::string text = "<p><b>x</p>y</b><x/>z<?xml v='1'?><input type=a><!-- c --><colgroup>";
  Html_Parser p(text.data(), (uint32_t)text.size());
  p.Parse();
  EXPECT_EQ(TopHeaders(p, text), (std::vector<std::string>{"p", "x", "?xml v='1'?", "input type=a", "!-- c --",
                                                           "colgroup"}));
  int32_t first = p.FirstTag();
  EXPECT_EQ(Content(p, text, first), "<b>x</p>y");
  EXPECT_EQ(Content(p, text, p.GetTag(first).first_subtag), "x");
  // Each sibling after the first p is self-closing, a declaration, void or a comment, so none has
  // content.
  for (int32_t i = p.GetTag(first).next_tag; i != -1; i = p.GetTag(i).next_tag)
    EXPECT_EQ(p.GetTag(i).content_size, 0u) << Header(p, text, i);
  EXPECT_TRUE(LoggedWarnings().empty());
}

// In xml mode names such as link are ordinary elements.
TEST_F(HtmlTest, XmlModeHasNoVoidNames) {
  const std::string text = "<?xml version=\"1.0\"?><item><link>http://x/</link><br/><title>T</title></item>";
  Html_Parser p(text.data(), (uint32_t)text.size());
  // Parse(true) selects xml mode. In it, link keeps its content, while br, written self-closing,
  // still has none.
  p.Parse(true);
  EXPECT_EQ(TopHeaders(p, text), (std::vector<std::string>{"?xml version=\"1.0\"?", "item"}));
  int32_t item = p.LastTag();
  int32_t link = p.GetTag(item).first_subtag;
  EXPECT_EQ(Content(p, text, link), "http://x/");
  EXPECT_EQ(Header(p, text, p.GetTag(link).next_tag), "br");
  EXPECT_EQ(Content(p, text, p.GetTag(item).last_subtag), "T");
  EXPECT_TRUE(LoggedWarnings().empty());
}

// IsTag takes the offset of a name in the text, just past '<'. The cases show a prefix match that
// lower-cases the text but not the given name, so col matches COLGROUP too.
TEST_F(HtmlTest, IsTagAndHasChar) {
  const std::string text = "<COLGROUP><col>";
  Html_Parser p(text.data(), (uint32_t)text.size());
  EXPECT_TRUE(p.IsTag(1, "col"));       // lower-case name, upper-case text
  EXPECT_TRUE(p.IsTag(1, "colgroup"));
  EXPECT_TRUE(p.IsTag(11, "col"));
  EXPECT_FALSE(p.IsTag(11, "COL"));     // upper-case name does not match lower-case text
  // Offset 13 leaves only the two bytes "l>", too few for the five of "col>x", so the match fails.
  EXPECT_FALSE(p.IsTag(13, "col>x"));   // runs past the end
  EXPECT_TRUE(p.HasChar(0, '<'));
  // The text's size is out of range, so HasChar gives false there even for a zero byte.
  EXPECT_FALSE(p.HasChar((uint32_t)text.size(), 0));
}

// Only quoted src values of img elements are recorded. The attribute name may be in any case and
// may have blanks around '='. srcset and data-src are ignored, and <imgx> is treated as an image.
TEST_F(HtmlTest, ImageSources) {
  struct Case { const char* html; std::vector<std::string> sources; };
  const Case cases[] = {
      {"<img src=\"a.png\"><p><IMG SRC='b.png'></p>", {"a.png", "b.png"}},
      {"<img src=c.png>", {}},                         // unquoted
      {"<img src=\"\">", {}},                          // empty
      {"<img alt=\"x\" src = \"d.png\">", {"d.png"}},
      {"<img src=e.png alt=\"x\">", {}},               // an unquoted source leaves other values alone
      {"<img srcset=\"f 2x\" src=\"g.png\">", {"g.png"}},
      {"<img data-src=\"h\">", {}},
      {"<img src=\"a b/c\"/><imgx src=\"i\">", {"a b/c", "i"}},
      {"<p src=\"j\">", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sources(c.html), c.sources) << c.html;
  const std::string text = "ab<img src=\"xy\">";
  Html_Parser p(text.data(), (uint32_t)text.size());
  p.Parse();
  ASSERT_EQ(p.Images().size(), 1u);
  // 12 is the offset of x: 2 for "ab", 1 for '<' and 9 for img src=".
  EXPECT_EQ(p.Images()[0].source_pos, 12u);
}

// Each faulty text logs exactly one warning, and the elements finished before the fault stay in
// the tree. After the stray </div> nothing more is scanned, so q never appears.
TEST_F(HtmlTest, MalformedTextWarnsAndKeepsWhatWasScanned) {
  struct Case { const char* html; std::vector<std::string> warnings; std::vector<std::string> top; };
  const Case cases[] = {
      {"<p>abc<b>d", {"Html_Parser unexpected end of file"}, {"p"}},
      {"<p>a</p></div><q>x</q>", {"Html_Parser trailing closing tag"}, {"p"}},
      {"<p>a</p", {"Html_Parser - cannot parse closing tag"}, {"p"}},
      {"<p>a</p><b title=\"x>", {"Html_Parser tag header without end"}, {"p"}},
      {"<!-- x --", {"Html_Parser tag header without end"}, {}},
      {"<!DOCTYPE", {"Html_Parser tag header without end"}, {}},
  };
  for (const Case& c : cases) {
    // warnings.log is removed before each case, so the logged list holds only that case's
    // warnings.
    std::remove("warnings.log");
    Html_Parser p(c.html, (uint32_t)strlen(c.html));
    p.Parse();
    EXPECT_EQ(LoggedWarnings(), c.warnings) << c.html;
    EXPECT_EQ(TopHeaders(p, c.html), c.top) << c.html;
  }
  // An element still open at the end of the text records its content up to that end.
  std::string open = "<p>abc<b>d";
  Html_Parser p(open.data(), (uint32_t)open.size());
  p.Parse();
  EXPECT_EQ(Content(p, open, p.FirstTag()), "abc<b>d");
}

// 200000 nested <i> elements with no closing tags. Tags are numbered as they finish, so the
// innermost, holding x, is 0 and the outermost is 199999.
TEST_F(HtmlTest, DeepNestingDoesNotExhaustTheStack) {
  std::string text;
  for (int i = 0; i < 200000; i++) text += "<i>";
  text += "x";
  Html_Parser p(text.data(), (uint32_t)text.size());
  p.Parse();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Html_Parser unexpected end of file"});
  EXPECT_EQ(p.FirstTag(), 199999);
  EXPECT_EQ(p.GetTag(0).content_size, 1u);
  EXPECT_EQ(PlainText(text), "x");
}

// Concatenates the parts with no separator, so each document is just its p elements back to back.
std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& part : parts) s += part;
  return s;
}

// From the cases, equalstart counts the equal leading top-level elements, and difference is the
// count now minus the count before. changed counts the elements of now left after removing the
// equal head and the equal tail. For {a,b,x,c,d} against {a,b,c,d}, the head is 2 and the tail 2,
// so changed is 5-2-2 = 1 and difference is 1.
TEST_F(HtmlTest, DiffOfTopLevelElements) {
  struct Case {
    std::vector<std::string> now, before;
    int32_t equalstart, difference, changed;
  };
  const std::string a = "<p>a</p>", b = "<p>b</p>", c = "<p>c</p>", d = "<p>d</p>", e = "<p>e</p>",
                    x = "<p>x</p>";
  const Case cases[] = {
      {{a, b, x, d, e}, {a, b, c, d, e}, 2, 0, 1},  // only the third differs
      {{a, b, c}, {a, b, c}, 3, 0, 0},
      {{a, b, c, d}, {a, b}, 2, 2, 2},              // appended
      {{a}, {a, b, c}, 1, -2, 0},                   // cut
      {{a, b, x, c, d}, {a, b, c, d}, 2, 1, 1},     // inserted
      {{a, c}, {a, b, c}, 1, -1, 0},                // removed
      {{x, b, c}, {a, b, c}, 0, 0, 1},
      {{a, b}, {}, 0, 2, 2},
      {{"<p class=1>a</p>"}, {a}, 0, 0, 1},         // headers count too
  };
  for (const Case& k : cases) {
    std::string now = Join(k.now), before = Join(k.before);
    Html_Parser pn(now.data(), (uint32_t)now.size()), pb(before.data(), (uint32_t)before.size());
    pn.Parse();
    pb.Parse();
    // Starting each output at -9 shows that Diff really sets it.
    int32_t equalstart = -9, difference = -9, changed = -9;
    pn.Diff(pb, equalstart, difference, changed);
    EXPECT_EQ(equalstart, k.equalstart) << now << " | " << before;
    EXPECT_EQ(difference, k.difference) << now << " | " << before;
    EXPECT_EQ(changed, k.changed) << now << " | " << before;
  }
}

}  // namespace
