// The DSC decoders on any bytes: neither may crash or read outside its buffers, and the
// table-driven decoder must agree with the tree walk.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/dsc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  std::span<const uint8_t> bytes(data, size);
  constexpr size_t kCapacity = 1 << 20;
  std::optional<std::vector<uint8_t>> fast = dscDecode(bytes, kCapacity, nullptr);
  DscHeader h;
  if (!readDscHeader(bytes, h) || h.decodedSize > kCapacity) {
    if (fast) std::abort();
    return 0;
  }
  std::vector<uint8_t> plain(h.decodedSize);
  std::optional<size_t> n = dscDecodeReference(bytes, plain, nullptr);
  if (fast.has_value() != n.has_value()) std::abort();
  if (fast && (fast->size() != *n || (*n && std::memcmp(fast->data(), plain.data(), *n) != 0)))
    std::abort();
  return 0;
}
