// The language's booleans: bytes holding 0 or 1.
#pragma once

inline bool Bool_Or(bool a, bool b) { return a | b; }
inline bool Bool_And(bool a, bool b) { return a & b; }
inline bool Bool_Not(bool a) { return a ^ 1; }
