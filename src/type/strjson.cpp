// JSON string functions over the JSON reader.
#include "type/strjson.h"

#include "type/strbuild.h"
#include "util/json.h"

// Only text that starts with a quote is tried. The reader's first token must be a string, and its
// raw span, token.pos and token.size, is decoded into a scratch buffer sized to that span.
String String_Json::ParseJsonString(String literal) {
  if (literal.IsEmpty() || literal.Str()[0] != '"') return String_Empty();
  Json_Reader reader(literal.Str(), literal.Length());
  Json_Token token = reader.Next();
  if (token.kind != JSON_STRING) return String_Empty();
  String_Scratch<char> text(token.size);
  uint32_t size = Json_Reader::DecodeString(literal.Str() + token.pos, token.size, text.data());
  return String(text.data(), size);
}

// MemberValue finds the value's token by the path, and the result copies the value's raw bytes
// from json without decoding them.
String String_Json::JsonMemberValue(String json, String path) {
  Json_Reader reader(json.Str(), json.Length());
  Json_Token value;
  if (!reader.MemberValue(String_Bytes(path), path.Length(), value)) return String();
  return String(json.Str() + value.pos, value.size);
}
