// HTML scanning: the element tree with an explicit stack of open elements (so
// deep nesting cannot exhaust the call stack), image sources, plain text with
// named entities, and element-wise comparison of two documents.
#include "util/html.h"

#include <cstring>

#include "error/errors.h"
#include "util/codepage.h"
#include "util/htmlent.h"

namespace {

// Elements that never have content, matched at the start of the tag text.
const char* const VOID_ELEMENTS[] = {"area",   "base",  "br",   "col",   "command", "embed",
                                     "hr",     "img",   "input", "keygen", "link",   "meta",
                                     "param",  "source", "track", "wbr",   "?xml"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Html_Parser::Html_Parser(const char* text, uint32_t size) : text(text), size(text ? size : 0) {}

bool Html_Parser::HasChar(uint32_t pos, char c) const { return pos < size && text[pos] == c; }

bool Html_Parser::IsTag(uint32_t pos, const char* name) const {
  size_t length = strlen(name);
  if (pos > size || size - pos < length) return false;
  for (size_t i = 0; i < length; i++) {
    char t = text[pos + i];
    if (name[i] != t && name[i] != (char)(t + 32)) return false;
  }
  return true;
}

uint32_t Html_Parser::Find(uint32_t pos, char c) const {
  if (pos >= size) return size;
  const void* found = memchr(text + pos, c, size - pos);
  return found ? (uint32_t)((const char*)found - text) : size;
}

bool Html_Parser::IsVoid(uint32_t pos, bool xml) const {
  if (xml) return HasChar(pos, '?');
  for (const char* name : VOID_ELEMENTS)
    if (IsTag(pos, name)) return true;
  return false;
}

// Reads an opening tag from just after "<"; returns the position of the ">"
// that ends it, of the "/" of a closing "/>", or size when it has no end.
// With image, a quoted src attribute becomes the image's source.
uint32_t Html_Parser::ParseTagHeader(uint32_t pos, Html_Image* image) const {
  if (HasChar(pos, '!')) {
    if (HasChar(pos + 1, '-') && HasChar(pos + 2, '-')) {
      for (uint32_t q = Find(pos + 3, '>'); q < size; q = Find(q + 1, '>'))
        if (text[q - 1] == '-' && text[q - 2] == '-' && q >= pos + 5) return q;
    } else {
      uint32_t q = Find(pos, '>');
      if (q < size) return q;
    }
    WriteWarning("Html_Parser tag header without end");
    return size;
  }
  char quote = 0;
  bool sourcenext = false;  // the next quoted value is the image's source
  bool sourcedone = false;
  uint32_t valuestart = 0;
  for (uint32_t q = pos; q < size; q++) {
    char c = text[q];
    if (quote) {
      if (c == quote) {
        quote = 0;
        if (sourcenext) {
          image->source_pos = valuestart;
          image->source_size = q - valuestart;
          sourcenext = false;
          sourcedone = true;
        }
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      valuestart = q + 1;
    } else if (c == '>' || (c == '/' && HasChar(q + 1, '>'))) {
      return q;
    } else if (image && !sourcedone && q > pos && IsSpace(text[q - 1]) && IsTag(q, "src")) {
      // Only src = "value" names the source: not srcset, not an unquoted value.
      uint32_t r = q + 3;
      while (r < size && IsSpace(text[r])) r++;
      if (HasChar(r, '=')) {
        r++;
        while (r < size && IsSpace(text[r])) r++;
        if (HasChar(r, '"') || HasChar(r, '\'')) {
          sourcenext = true;
          q = r - 1;
        }
      }
    }
  }
  WriteWarning("Html_Parser tag header without end");
  return size;
}

void Html_Parser::Parse(bool xml) {
  tags.clear();
  images.clear();
  first_tag = last_tag = -1;
  // Elements whose closing tag has not been read yet, innermost last.
  Html_Vector<Html_Tag> open;
  // Appends a finished element and links it after the last finished sibling.
  auto complete = [&](Html_Tag tag) {
    int32_t index = (int32_t)tags.size();
    int32_t& first = open.empty() ? first_tag : open.back().first_subtag;
    int32_t& last = open.empty() ? last_tag : open.back().last_subtag;
    tag.prev_tag = last;
    tags.push_back(tag);
    if (last != -1) tags[last].next_tag = index;
    if (first == -1) first = index;
    last = index;
  };
  uint32_t pos = 0;
  for (;;) {
    uint32_t lt = Find(pos, '<');
    if (lt >= size) break;
    if (HasChar(lt + 1, '/')) {
      if (open.empty()) {
        WriteWarning("Html_Parser trailing closing tag");
        return;
      }
      // Any closing tag closes the innermost open element.
      Html_Tag tag = open.back();
      open.pop_back();
      tag.content_size = lt - tag.content_pos;
      complete(tag);
      uint32_t gt = Find(lt + 2, '>');
      if (gt >= size) {
        WriteWarning("Html_Parser - cannot parse closing tag");
        pos = size;
        break;
      }
      pos = gt + 1;
      continue;
    }
    Html_Tag tag;
    tag.header_pos = lt + 1;
    Html_Image image;
    bool isimage = IsTag(tag.header_pos, "img");
    uint32_t end = ParseTagHeader(tag.header_pos, isimage ? &image : nullptr);
    if (isimage && image.source_size > 0) images.push_back(image);
    if (end >= size) {
      pos = size;
      break;
    }
    tag.header_size = end - tag.header_pos;
    if (text[end] == '/') {
      tag.content_pos = end + 2;
      complete(tag);
      pos = end + 2;
    } else if (HasChar(tag.header_pos, '!') || IsVoid(tag.header_pos, xml)) {
      tag.content_pos = end + 1;
      complete(tag);
      pos = end + 1;
    } else {
      tag.content_pos = end + 1;
      open.push_back(tag);
      pos = end + 1;
    }
  }
  // The text ended inside elements: each keeps the content up to the end.
  if (!open.empty()) WriteWarning("Html_Parser unexpected end of file");
  while (!open.empty()) {
    Html_Tag tag = open.back();
    open.pop_back();
    tag.content_size = size - tag.content_pos;
    complete(tag);
  }
}

Html_Span Html_Parser::FocusBody() {
  Html_Span span{0, size};
  int32_t html = FindTag(first_tag, "html");
  if (html != -1) {
    first_tag = tags[html].first_subtag;
    last_tag = tags[html].last_subtag;
    span = GetContentAt(html);
  }
  int32_t body = FindTag(first_tag, "body");
  if (body != -1) {
    first_tag = tags[body].first_subtag;
    last_tag = tags[body].last_subtag;
    span = GetContentAt(body);
  }
  return span;
}

int32_t Html_Parser::FindTag(int32_t start, const char* name) const {
  for (int32_t i = start; i >= 0 && i < (int32_t)tags.size(); i = tags[i].next_tag)
    if (IsTag(tags[i].header_pos, name)) return i;
  return -1;
}

Html_Span Html_Parser::GetContentAt(int32_t index) const {
  return Html_Span{tags[index].content_pos, tags[index].content_size};
}

Html_Span Html_Parser::GetHeaderAt(int32_t index) const {
  return Html_Span{tags[index].header_pos, tags[index].header_size};
}

bool Html_Parser::Equal(int32_t index, const Html_Parser& other, int32_t otherindex) const {
  const Html_Tag& a = tags[index];
  const Html_Tag& b = other.tags[otherindex];
  auto same = [](const char* x, const char* y, uint32_t n) { return n == 0 || memcmp(x, y, n) == 0; };
  return a.header_size == b.header_size && a.content_size == b.content_size &&
         same(text + a.header_pos, other.text + b.header_pos, a.header_size) &&
         same(text + a.content_pos, other.text + b.content_pos, a.content_size);
}

Html_Vector<int32_t> Html_Parser::TopLevel() const {
  Html_Vector<int32_t> list;
  for (int32_t i = first_tag; i != -1; i = tags[i].next_tag) {
    list.push_back(i);
    if (i == last_tag) break;
  }
  return list;
}

void Html_Parser::Diff(const Html_Parser& old, int32_t& equalstart, int32_t& difference,
                       int32_t& changed) const {
  Html_Vector<int32_t> now = TopLevel();
  Html_Vector<int32_t> before = old.TopLevel();
  int32_t n = (int32_t)now.size();
  int32_t o = (int32_t)before.size();
  int32_t start = 0;
  while (start < n && start < o && Equal(now[start], old, before[start])) start++;
  equalstart = start;
  if (start == o) {
    difference = changed = n - start;
    return;
  }
  if (start == n) {
    difference = -(o - start);
    changed = 0;
    return;
  }
  while (n > start && o > start && Equal(now[n - 1], old, before[o - 1])) {
    n--;
    o--;
  }
  difference = (n - start) - (o - start);
  changed = n - start;
}

// At an "&": writes the character of a well-formed entity and returns the
// position after it; a numeric or unknown entity writes nothing. Returns pos
// itself when no well-formed entity follows (the "&" is then plain text).
uint32_t Html_Parser::SkipEntity(uint32_t pos, char*& out) const {
  uint32_t name = pos + 1;
  if (HasChar(name, '#')) {
    uint32_t end = name + 1;
    while (end < size && IsDigit(text[end])) end++;
    return end > name + 1 && HasChar(end, ';') ? end + 1 : pos;
  }
  uint32_t end = name;
  while (end < size && IsAlnum(text[end])) end++;
  if (end == name) return pos;
  bool semicolon = HasChar(end, ';');
  const Html_Entity* entity = Html_Entities::Find(text + name, end - name, semicolon);
  if (entity) out = CodePage_WideCharToUtf8Char((wchar_t)entity->code, out);
  if (semicolon) return end + 1;
  return entity ? end : pos;
}

char* Html_Parser::ToPlainText(char* out) const {
  uint32_t pos = 0;
  while (pos < size) {
    char c = text[pos];
    if (c == '<') {
      uint32_t header = pos + 1;
      if (HasChar(header, '/')) header++;
      uint32_t end = ParseTagHeader(header, nullptr);
      pos = end >= size ? size : text[end] == '/' ? end + 2 : end + 1;
    } else if (c == '&') {
      uint32_t next = SkipEntity(pos, out);
      if (next == pos) {
        *out++ = c;
        pos++;
      } else {
        pos = next;
      }
    } else {
      *out++ = c == '\n' ? ' ' : c;
      pos++;
    }
  }
  return out;
}
