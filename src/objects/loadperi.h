// The system columns' refresh periods, by built-in name (positive seconds,
// 0 never refreshed, negative a wake-up class): without operand, with one
// operand and with a pair operand.
#pragma once

#include <cstdint>
#include <string_view>

int32_t Loader_GetSystemPeriod(std::string_view name);
int32_t Loader_GetUnaryPeriod(std::string_view name);
int32_t Loader_GetBinaryPeriod(std::string_view name);
