// The HTML character entities, the named ones: the fixed table and its lookup.
#pragma once

#include <cstddef>
#include <cstdint>

struct Html_Entity {
  char name[10];  // the name as kept in the table, with its ";" for most names
  uint32_t code;  // the code point it stands for
};

class Html_Entities {
 public:
  // The whole table, sorted bytewise by name.
  static const Html_Entity* Table();
  static size_t Count();

  // The entity called name (length bytes, without "&"). With semicolon the
  // name was closed by ";" in the text; without it only the names that the
  // table keeps without ";" are found. Null when the name is unknown.
  static const Html_Entity* Find(const char* name, size_t length, bool semicolon);
};
