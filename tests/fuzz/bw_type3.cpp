// The type-3 decoder of `BW file`s on any bytes.

#include "bw_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzBwFile(data, size, 3);
}
