// The HTML string functions, over HTML and XML text: images, the body's
// top-level tags, plain text, image-source prefixes and XML paths.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class String_Html {
 public:
  static Natural HtmlImageCount(String html);
  // The number of top-level tags of the document's body.
  static Natural HtmlTagCount(String html);
  // 1 + the byte offset of the n-th image's source text; 0 when there is none.
  static Natural HtmlImagePos(String html, Natural n);
  static String HtmlToPlainText(String html);
  // The source text of the n-th image; null when there is none.
  static String HtmlImageAt(String html, Natural n);
  // The opening tag text, or the content, of the body's n-th top-level tag;
  // null when there is none.
  static String HtmlTagAt(String html, Natural n);
  static String HtmlContentAt(String html, Natural n);
  // html with prefix put before the source text of every image.
  static String HtmlPrefixImages(String html, String prefix);
  // The plain text of the element that the slash-separated path of tag
  // names reaches from the document's top level; null (and a warning) when
  // the path is malformed or a tag is missing.
  static String XmlPathContent(String xml, String path);
};
