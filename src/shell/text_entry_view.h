#pragma once
// What the text-entry field looks like on screen and the instructions that reach it from
// scripts.

#include "graphics/bitmap_store.h"
#include "shell/text_entry.h"

namespace orv {

class ScriptThread;
class TextSystem;

// The field as the window shows it, in X8R8G8B8 at its placed size: white text on black in
// fixed pitch, centred, its end kept in view when it is wider than the field; the whole text on
// the highlight colour while selected and focused, else a caret after it; an input method's
// composition follows the text, underlined. False (nothing drawn) for a hidden field.
bool drawTextEntry(TextSystem& ts, const TextEntryField& field, OwnedImage& out);

constexpr uint32_t kTextEntryHighlight = 0x3366CC;

int op_textEntryPlace(ScriptThread& t);    // $B0 20: pops focus .. x
int op_textEntryShow(ScriptThread& t);     // $B0 24: pops show
int op_textEntryInitial(ScriptThread& t);  // $B0 26: pops text
int op_textEntryGet(ScriptThread& t);      // $B0 27: pops buffer, pushes the length

}  // namespace orv
