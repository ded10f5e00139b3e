// Fuzzes the JSON reader: tokens, string literals and the member-path
// search. The input is a member path, a NUL, and the JSON text. Tokens come
// in order inside the text; a decoded literal is never longer than the
// literal; the value found for a path is a scalar token of the text.
#include <cstring>

#include "fuzz_support.h"
#include "type/strjson.h"
#include "util/autounlo.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size > String::MAXSTRINGLENGTH) return 0;
  AutoUnlocker<String> frame;
  const char* text = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(memchr(text, 0, size));
  uint32_t pathsize = nul ? uint32_t(nul - text) : 0;
  const char* json = nul ? nul + 1 : text;
  uint32_t jsonsize = uint32_t(size - size_t(json - text));

  // Every token, in order, inside the text.
  Json_Reader reader(json, jsonsize);
  uint32_t last = 0;
  for (int i = 0; i < 1000000; i++) {
    Json_Token t = reader.Next();
    if (t.kind == JSON_END || t.kind == JSON_ERROR) break;
    FUZZ_ASSERT(t.pos >= last && uint64_t(t.pos) + t.size <= jsonsize && t.size > 0);
    last = t.pos + t.size;
    if (t.kind == JSON_STRING) {
      FUZZ_ASSERT(t.size >= 2 && json[t.pos] == '"' && json[t.pos + t.size - 1] == '"');
      std::vector<char> out(t.size);
      FUZZ_ASSERT(Json_Reader::DecodeString(json + t.pos, t.size, out.data()) <= t.size);
    }
  }
  // Any text decoded as a literal stays within its room.
  std::vector<char> out(jsonsize + 1);
  FUZZ_ASSERT(Json_Reader::DecodeString(json, jsonsize, out.data()) <= jsonsize);

  Json_Reader search(json, jsonsize);
  Json_Token value;
  if (search.MemberValue(text, pathsize, value)) {
    FUZZ_ASSERT(uint64_t(value.pos) + value.size <= jsonsize);
    FUZZ_ASSERT(value.kind == JSON_STRING || value.kind == JSON_NUMBER || value.kind == JSON_KEYWORD);
  }
  String document(json, jsonsize);
  String found = String_Json::JsonMemberValue(document, String(text, pathsize));
  FUZZ_ASSERT(found.Length() <= jsonsize);
  String parsed = String_Json::ParseJsonString(document);
  FUZZ_ASSERT(parsed.Length() <= jsonsize);
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  const std::string doc =
      "{\"name\": \"Caf\\u00e9 \\ud83d\\ude00\", \"items\": [1, -2.5e3, true, null, {\"id\": \"x\\\"y\"}],"
      " \"empty\": {}, \"list\": [], \"nested\": {\"a\": {\"b\": [\"deep\"]}}}";
  Fuzz_Seed("name", "name" + std::string(1, '\0') + doc);
  Fuzz_Seed("nested", "nested|a|b" + std::string(1, '\0') + doc);
  Fuzz_Seed("array", "items|id" + std::string(1, '\0') + doc);
  Fuzz_Seed("literal", std::string(1, '\0') + "\"tab\\tnew\\nline \\/ \\\\ \\u0041\"");
}
