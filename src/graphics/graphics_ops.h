#pragma once
// Handlers of the graphics group ($90) for numbered bitmaps, picture files and the blitter.
// Operands are popped in reverse of the order the script pushes them.

#include <cstdint>

namespace orv {

class ScriptThread;

int op_setPictureCache(ScriptThread& t);  // $90 03
int op_setMatte(ScriptThread& t);         // $90 0F
int op_loadPicture(ScriptThread& t);      // $90 10
int op_createBitmap(ScriptThread& t);     // $90 11
int op_deleteBitmap(ScriptThread& t);     // $90 12
int op_fillBitmap(ScriptThread& t);       // $90 13
int op_bitmapFromData(ScriptThread& t);   // $90 14
int op_readBitmap(ScriptThread& t);       // $90 15
int op_bitmapInfo(ScriptThread& t);       // $90 16
int op_blit(ScriptThread& t);             // $90 18

// Raises the shared bitmap-number message unless n is 0..4095.
void checkBitmapNumber(ScriptThread& t, int32_t n);
// Raise the shared effect-mode and effect-level messages for invalid values.
void checkEffectMode(ScriptThread& t, int32_t mode);
void checkEffectLevel(ScriptThread& t, int32_t level);

}  // namespace orv
