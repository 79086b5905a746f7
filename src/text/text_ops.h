#pragma once
// Handlers of the font, glyph, ruby and text-to-bitmap instructions of the graphics groups.
// Operands are popped in reverse of the order the script pushes them.

namespace orv {

class ScriptThread;

int op_antiAliasLevel(ScriptThread& t);   // $90 0D
int op_glyphCacheSize(ScriptThread& t);   // $90 0E
int op_shadowSwitch(ScriptThread& t);     // $90 9C
int op_shadowSettings(ScriptThread& t);   // $90 9D
int op_rubyDictionary(ScriptThread& t);   // $91 94
int op_rubyFind(ScriptThread& t);         // $91 95
int op_textDisplay(ScriptThread& t);      // $91 98
int op_layoutText(ScriptThread& t);       // $91 9C
int op_layoutTextPlain(ScriptThread& t);  // $91 9D
int op_drawText(ScriptThread& t);         // $92 1C
int op_drawTextWrapped(ScriptThread& t);  // $92 1D
int op_drawTextOneBit(ScriptThread& t);   // $92 1E

}  // namespace orv
