// The HTML scanner, small and forgiving: the element tree, the images and
// their sources, the plain text with named entities, and the comparison of
// two documents element by element. Every tag, content and image is a span of
// the caller's text; malformed input gives warnings and a best-effort result.
#pragma once

#include <cstdint>
#include <vector>

#include "util/fastmem.h"

struct Html_Tag {
  uint32_t header_pos = 0;   // the opening tag's text, after "<" and before ">" or "/>"
  uint32_t header_size = 0;
  uint32_t content_pos = 0;  // the content up to the closing tag (0 bytes when empty)
  uint32_t content_size = 0;
  int32_t first_subtag = -1;  // first and last child, -1 = none
  int32_t last_subtag = -1;
  int32_t next_tag = -1;  // next and previous sibling, -1 = none
  int32_t prev_tag = -1;
};

struct Html_Image {
  uint32_t source_pos = 0;  // the source text, without its quotes
  uint32_t source_size = 0;
};

// Vectors of the parser's results, in the general pool.
template <class T>
using Html_Vector = std::vector<T, MakeAllocator<T, FastMemory<0>::Check<5>>>;

struct Html_Span {
  uint32_t pos = 0;
  uint32_t size = 0;
};

class Html_Parser {
 public:
  // Scans text (size bytes), which must outlive the parser; nothing is parsed yet.
  Html_Parser(const char* text, uint32_t size);

  // Builds the tags (in order of completion, children before their parent),
  // the images (in document order) and the top level. In xml mode no element
  // is void by its name: only "<x/>", declarations and "<?...>" are empty.
  void Parse(bool xml = false);
  // Narrows the top level to the children of the html element and then of
  // its body; returns the span of the content focused on (the whole text
  // when there is neither).
  Html_Span FocusBody();

  // The first element at or after start, following the siblings, whose
  // opening tag begins with name (as IsTag compares); -1 when none.
  int32_t FindTag(int32_t start, const char* name) const;
  // The text at pos begins with name; a lower-case name also matches
  // upper-case text, and only the name's length is compared.
  bool IsTag(uint32_t pos, const char* name) const;
  // pos is inside the text and holds c.
  bool HasChar(uint32_t pos, char c) const;
  // The two elements have the same opening tag text and the same content.
  bool Equal(int32_t index, const Html_Parser& other, int32_t otherindex) const;
  // Compares the top-level elements of this (new) document with old: the
  // caller replaces changed elements from index equalstart, the document
  // having grown by difference elements.
  void Diff(const Html_Parser& old, int32_t& equalstart, int32_t& difference, int32_t& changed) const;
  // Writes the plain text of the whole text to out (never more bytes than
  // the text has) and returns the end of what was written.
  char* ToPlainText(char* out) const;

  const Html_Vector<Html_Image>& Images() const { return images; }
  const Html_Tag& GetTag(int32_t index) const { return tags[index]; }
  int32_t FirstTag() const { return first_tag; }
  int32_t LastTag() const { return last_tag; }
  Html_Span GetContentAt(int32_t index) const;
  Html_Span GetHeaderAt(int32_t index) const;
  const char* Text() const { return text; }

 private:
  uint32_t ParseTagHeader(uint32_t pos, Html_Image* image) const;
  uint32_t SkipEntity(uint32_t pos, char*& out) const;
  uint32_t Find(uint32_t pos, char c) const;
  bool IsVoid(uint32_t pos, bool xml) const;
  Html_Vector<int32_t> TopLevel() const;

  const char* text;
  uint32_t size;
  int32_t first_tag = -1;
  int32_t last_tag = -1;
  Html_Vector<Html_Tag> tags;
  Html_Vector<Html_Image> images;
};
