// The operator columns' built-in name tables: for each signature (the
// result type first, then the operands; B bool, U Natural, N Number,
// S String) the native function a built-in name selects. A table compares
// the whole name exactly, row by row in a fixed order; a name that matches
// no row gives the table's default, never an error. Also the placeholder
// natives of the signatures without a table and the option variables.
#pragma once

#include <type_traits>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"

// Operands reach a native by value (bool, Natural) or by constant reference
// (Number, String).
template <class T>
using Loader_In = std::conditional_t<std::is_same_v<T, bool> || std::is_same_v<T, Natural>, T, const T&>;

// The native function of a signature: R from P...
template <class R, class... P>
using Loader_Function = R (*)(Loader_In<P>...);

// The empty value of R: false, 0, the number 0 or the string without text.
template <class R>
R Loader_Empty() {
  return R();
}

// The placeholder natives of the signatures no table serves.
template <class R, class A>
struct Loader_DummyUnary {
  static R Get(Loader_In<A>) { return Loader_Empty<R>(); }
};
template <class R, class A, class B>
struct Loader_DummyBinary {
  static R Get(Loader_In<A>, Loader_In<B>) { return Loader_Empty<R>(); }
};

// The only native of the SSN signature: "DUMMY" for any operands.
String Loader_DummySSN(const String& text, const Number& number);

// The table of a signature, or null when the signature has none:
//   Loader_Table<R, P...>::Get(name)
template <class R, class... P>
struct Loader_Table {
  static constexpr bool exists = false;
};

// Declares the table F of a signature and makes it the signature's table.
#define LOADER_TABLE(F, ...)                                                      \
  Loader_Function<__VA_ARGS__> F(const char* name);                               \
  template <>                                                                     \
  struct Loader_Table<__VA_ARGS__> {                                              \
    static constexpr bool exists = true;                                          \
    static Loader_Function<__VA_ARGS__> Get(const char* name) { return F(name); } \
  };
// The tables with rows.
LOADER_TABLE(Loader_GetFunctionNNN, Number, Number, Number)
LOADER_TABLE(Loader_GetFunctionSSS, String, String, String)
LOADER_TABLE(Loader_GetFunctionUSS, Natural, String, String)
LOADER_TABLE(Loader_GetFunctionUSU, Natural, String, Natural)
LOADER_TABLE(Loader_GetFunctionSSU, String, String, Natural)
LOADER_TABLE(Loader_GetFunctionBBB, bool, bool, bool)
LOADER_TABLE(Loader_GetFunctionUUU, Natural, Natural, Natural)
LOADER_TABLE(Loader_GetFunctionSS, String, String)
LOADER_TABLE(Loader_GetFunctionUU, Natural, Natural)
LOADER_TABLE(Loader_GetFunctionNN, Number, Number)
LOADER_TABLE(Loader_GetFunctionUS, Natural, String)
LOADER_TABLE(Loader_GetFunctionSNS, String, Number, String)
// The tables of one function, whatever the name.
LOADER_TABLE(Loader_GetFunctionNSS, Number, String, String)
LOADER_TABLE(Loader_GetFunctionSSN, String, String, Number)
LOADER_TABLE(Loader_GetFunctionBSS, bool, String, String)
LOADER_TABLE(Loader_GetFunctionBNN, bool, Number, Number)
LOADER_TABLE(Loader_GetFunctionBB, bool, bool)
LOADER_TABLE(Loader_GetFunctionNU, Number, Natural)
LOADER_TABLE(Loader_GetFunctionSN, String, Number)
LOADER_TABLE(Loader_GetFunctionUN, Natural, Number)
LOADER_TABLE(Loader_GetFunctionSU, String, Natural)
LOADER_TABLE(Loader_GetFunctionSSUU, String, String, Natural, Natural)
LOADER_TABLE(Loader_GetFunctionUSSUU, Natural, String, String, Natural, Natural)
LOADER_TABLE(Loader_GetFunctionSSSUU, String, String, String, Natural, Natural)
#undef LOADER_TABLE

// The option variables a name selects (nothing on the loading path asks).
struct Loader_Options {
  static Natural defaultoption;
  static Natural hardlimit;  // the store's hard limit
  static Natural softlimit;  // the store's soft limit
};
// "Persistent::hardlimit", "Persistent::softlimit", else the default option.
Natural& Loader_GetOption(const char* name);
