// Stand-ins for the period tables, which come with the system functions:
// every built-in name answers 0 (never refreshed) until then.
#include "objects/loadperi.h"

int32_t Loader_GetSystemPeriod(std::string_view) { return 0; }
int32_t Loader_GetUnaryPeriod(std::string_view) { return 0; }
int32_t Loader_GetBinaryPeriod(std::string_view) { return 0; }
