// Local memory (base 0x70, 0x71) and global blocks (system 0x20, 0x21).

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Rejects sizes above kMaxRequest before any allocation; both numbers print as signed, so a huge
// size shows as negative.
void checkRequestSize(ScriptThread& t, uint32_t n) {
  if (n > GlobalMemory::kMaxRequest) {
    raise_script_error(
        sjisf("無効なサイズ [ %d ] のメモリ領域を確保しようとしました\nメモリサイズは最大で [ %d "
              "] までしか確保できません",
              static_cast<int32_t>(n), static_cast<int32_t>(GlobalMemory::kMaxRequest)),
        t);
  }
}

}  // namespace

int op_alloc(ScriptThread& t) {
  uint32_t n = t.pop();
  checkRequestSize(t, n);
  // Whatever offset the heap returns, a block ending past kMaxRequest counts as a failed
  // allocation.
  uint64_t offset = t.localHeap()->allocate(n);
  if (offset + n > GlobalMemory::kMaxRequest)
    raise_script_error(sjisf("ローカルメモリの確保に失敗しました"), t);
  // The pointer is the local tag in the top byte plus the offset in the low 24 bits.
  t.push((kTagLocal << 24) + static_cast<uint32_t>(offset));
  return kContinue;
}

int op_free(ScriptThread& t) {
  uint32_t a = t.pop();
  // Only pointers tagged local are accepted, and only their 24-bit offset goes to release.
  if ((a >> 24) != kTagLocal) {
    raise_script_error(
        sjisf("指定されたポインタ [ $%X ] はローカルメモリのポインタではありません", a), t);
  }
  if (!t.localHeap()->release(a & 0xFFFFFF))
    raise_script_error(sjisf("指定されたローカルメモリのポインタは解放できません"), t);
  // Success pushes 1; every failure raises instead of pushing.
  t.push(1);
  return kContinue;
}

int op_galloc(ScriptThread& t) {
  uint32_t n = t.pop();
  checkRequestSize(t, n);
  int slot = t.machine().memory.allocateBlock(n);
  if (slot < 0) raise_script_error(sjisf("グローバル領域に空きがありません"), t);
  // Slot s gives the tag kTagFirstBlock + s with offset 0, so a block pointer always addresses the
  // block's start.
  t.push(static_cast<uint32_t>(kTagFirstBlock + slot) << 24);
  return kContinue;
}

int op_gfree(ScriptThread& t) {
  uint32_t a = t.pop();
  int slot = static_cast<int>(a >> 24) - static_cast<int>(kTagFirstBlock);
  // Only addresses whose signed value is at least 0x40000000 and whose low 24 bits are zero pass;
  // releaseBlock then decides whether the slot is live.
  if (static_cast<int32_t>(a) < 0x40000000 || (a & 0xFFFFFF) != 0 ||
      !t.machine().memory.releaseBlock(slot)) {
    raise_script_error(
        sjisf("グローバルメモリの解放の対象に不正なアドレス $%X が指定されました", a), t);
  }
  t.push(1);
  return kContinue;
}

}  // namespace orv
