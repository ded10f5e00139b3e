// Token: an owned byte buffer that is also a stream (read and write tokens).
#pragma once

#include <cstdint>

#include "util/distinct.h"

class Token : public Distinct {
 public:
  struct Data {
    char* dptr = nullptr;
    int32_t dsize = 0;
  };

  const Data& GetData() const { return data; }
  // Write access to the bytes in place (a receiver deciphers a message there).
  Data& GetDirtyData() { return data; }

 protected:
  Data data;
};
