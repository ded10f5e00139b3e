// Natural: the language's unsigned 32-bit whole number; 0 means no value and
// every operation that cannot give a value gives 0.
#pragma once

#include <cstdint>

typedef uint32_t Natural;

Natural Natural_Add(Natural a, Natural b);       // 0 when the sum exceeds 32 bits
Natural Natural_Sub(Natural a, Natural b);       // 0 when b > a
Natural Natural_Multiply(Natural a, Natural b);  // 0 when the product exceeds 32 bits
Natural Natural_Div(Natural a, Natural b);       // truncated; 0 when b is 0
Natural Natural_Mod(Natural a, Natural b);       // 0 when b is 0
Natural Natural_Succ(Natural a);                 // a + 1 modulo 2^32
Natural Natural_Pred(Natural a);                 // a - 1 modulo 2^32
