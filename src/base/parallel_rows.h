#pragma once
// Spreads the rows of a whole-picture routine over the processor's cores: the calling thread
// and a few resident workers take chunks of rows in turn until none is left. Every chunk writes
// its own rows only, so the result does not depend on how the chunks fall to the threads.

#include <cstdint>
#include <functional>

namespace orv {

// Calls body(begin, end) for consecutive chunks of rows covering 0..count - 1, each of at
// least minRows rows (the last may be shorter), and returns when all are done. Runs on the
// calling thread alone when workers are off, when fewer than two chunks result, or when called
// while another call is running (from a chunk, or from a second thread). When a chunk throws,
// no further chunk starts, and the call throws that exception once the chunks under way end.
void parallelRows(int32_t count, int32_t minRows,
                  const std::function<void(int32_t begin, int32_t end)>& body);

// The chunk size that gives each chunk about `pixels` pixels of a picture `width` wide.
inline int32_t rowsForPixels(int32_t width, int32_t pixels) {
  return width <= 0 || width >= pixels ? 1 : pixels / width;
}

// The number of worker threads beside the caller: at start one fewer than the processor's
// hardware threads, at most 7. setRowWorkers changes it (0 keeps every row on the calling
// thread); the workers start at the first call that needs them.
int32_t rowWorkers();
void setRowWorkers(int32_t count);

}  // namespace orv
