// Test support for windowless programs that write what they see to
// "out.txt": the nodes that make, empty and append to the file, and a
// method that appends a constant text.
#pragma once

#include <string>

// name (the file's name), create, delete and write, exit, decimalnumber and
// decimal (append the decimal text of a number or a natural), me (the
// global record). They need the number holder and the string_string build.
inline const char OUT_WRITER[] = R"(name: CONSTANT_COLUMN_STRING global string "out.txt"
create: SYSTEM_METHOD string "LowFile::Create"
delete: SYSTEM_METHOD string "LowFile::Delete"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.txt") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
decimal: DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber
me: SELF_COLUMN global
)";

// A method on `holder` that appends `text` to the file.
inline std::string WriteOut(const std::string& holder, const std::string& text) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING " + holder +
         " string \"out.txt\") (CONSTANT_COLUMN_STRING " + holder + " string \"" + text + "\")) write)";
}
