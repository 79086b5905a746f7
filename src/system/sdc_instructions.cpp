#include "system/sdc_instructions.h"

#include "files/sdc.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

// Decoding never raises: a container that is not SDC, fails its sum or XOR, runs past the end
// of its area or holds more than the destination's area has room for gives 0, as do items
// that reach outside what they may. Only an address that resolves to nothing is an error.
int op_sdcDecode(ScriptThread& t) {
  const uint32_t container = t.pop();
  const uint32_t destination = t.pop();
  // The null address raises the engine's null-pointer error.
  if (container == 0) t.access(container, 0);
  if (destination == 0) t.access(destination, 0);
  const ScriptThread::Span from = t.resolve(container);
  const ScriptThread::Span to = t.resolve(destination);
  std::optional<size_t> n = sdcDecodeInto(std::span<const uint8_t>(from.p, from.avail),
                                          std::span<uint8_t>(to.p, to.avail), nullptr);
  t.push(n ? static_cast<uint32_t>(*n) : 0);
  return kContinue;
}

}  // namespace orv
