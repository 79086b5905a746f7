// The SDC codec on any bytes. As a container: the decoder may refuse it but never crash or
// read outside its buffers. As item bytes behind a valid header, so the checksums pass and
// the item checks are reached. As plain input: the fast parse must give the items of the plain
// search, fit the container bound and decode back.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/sdc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  std::span<const uint8_t> bytes(data, size);
  constexpr size_t kCapacity = 1 << 20;

  std::optional<std::vector<uint8_t>> decoded = sdcDecode(bytes, kCapacity, nullptr);
  SdcHeader h;
  if (decoded && (!readSdcHeader(bytes, h) || decoded->size() > h.decodedSize)) std::abort();

  const uint32_t claimed = static_cast<uint32_t>(size * kSdcMaxMatch / 2);
  std::vector<uint8_t> container = sdcWrite(bytes, static_cast<uint32_t>(size), claimed);
  std::vector<uint8_t> out(claimed);
  std::optional<size_t> n = sdcDecodeInto(container, out, nullptr);
  if (n && *n > claimed) std::abort();

  if (size > 4096) return 0;  // the plain search is slow
  std::vector<uint8_t> items = sdcCompress(bytes);
  if (items != sdcCompressReference(bytes)) std::abort();
  std::optional<std::vector<uint8_t>> encoded = sdcEncode(bytes, 0);
  if (!encoded || encoded->size() > sdcContainerBound(size)) std::abort();
  std::optional<std::vector<uint8_t>> back = sdcDecode(*encoded, size, nullptr);
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
