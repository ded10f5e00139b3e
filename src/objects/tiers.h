// The server tiers, which the program's imported objects name as their origin,
// numbered from 1 in the order the loader meets them; the client makes one
// connection per tier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The 1-based number of origin among the registered tiers, appending it
// when new; "FILER" is also remembered as the file-server tier.
uint32_t Tiers_Register(std::string_view origin);
// The registered tiers in registration order.
const std::vector<std::string>& Tiers_All();
// The number of the file-server tier; 0 while none was registered.
uint32_t Tiers_Filer();
// Forgets the registered tiers.
void Tiers_Forget();
