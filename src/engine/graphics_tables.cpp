// The graphics instruction groups (escapes 0x90, 0x91, 0x92), one row per sub-opcode.

#include "display/display_ops.h"
#include "graphics/graphics_ops.h"
#include "graphics/surface_ops.h"
#include "script/instruction_set.h"
#include "text/text_ops.h"
#include "text/window_ops.h"

namespace orv {

namespace {

// The 0x90 group is built at compile time, as constinit demands, so a row that makeGroup cannot
// take as a constant initialiser fails the build. Each row pairs a sub-opcode with its handler and
// mnemonic, and the third field is empty throughout. The failure text reports an undefined
// graphics control instruction as $90 plus a two-digit hexadecimal field, and
// undefinedInstruction<0x90> is handed over with it. Sub-opcodes rise with gaps, and mnemonic
// prefixes cluster: obj in 0x20 to 0x3F, sp in 0x50 to 0x5B, mostly win, print and keywait in 0x80
// to 0x9F, menu and icon rows in 0xA0 to 0xB5, grp in 0xE0 to 0xE9 and clk from 0xF8.
constinit const InstructionGroup kGraphics = makeGroup(
    0x90, "gfx", "未定義のグラフィック制御命令 $90%02X を検出しました", &undefinedInstruction<0x90>,
    {
        {0x00, {&op_requestRefresh, "refresh", ""}},
        {0x01, {&op_presentation, "present", ""}},
        {0x02, {&op_frameRate, "fps", ""}},
        {0x03, {&op_setPictureCache, "piccache", ""}},
        {0x04, {&op_captureScreen, "capture", ""}},
        {0x05, {&op_captureLayers, "capturelayers", ""}},
        {0x08, {&op_fullComposition, "fullcompose", ""}},
        {0x09, {&op_priorityFloor, "prifloor", ""}},
        {0x0A, {&op_autoRefresh, "autorefresh", ""}},
        {0x0C, {&op_windowDisplay, "windisplay", ""}},
        {0x0D, {&op_antiAliasLevel, "antialias", ""}},
        {0x0E, {&op_glyphCacheSize, "glyphcache", ""}},
        {0x0F, {&op_setMatte, "matte", ""}},
        {0x10, {&op_loadPicture, "loadpic", ""}},
        {0x11, {&op_createBitmap, "bmpnew", ""}},
        {0x12, {&op_deleteBitmap, "bmpdel", ""}},
        {0x13, {&op_fillBitmap, "bmpfill", ""}},
        {0x14, {&op_bitmapFromData, "bmpdata", ""}},
        {0x15, {&op_readBitmap, "bmpread", ""}},
        {0x16, {&op_bitmapInfo, "bmpinfo", ""}},
        {0x18, {&op_blit, "blit", ""}},
        {0x20, {&op_fadeObject, "objfade", ""}},
        {0x21, {&op_moveObject, "objmove", ""}},
        {0x22, {&op_fadeObjectLimited, "objfadec", ""}},
        {0x23, {&op_moveObjectLimited, "objmovec", ""}},
        {0x24, {&op_pathObject, "objpath", ""}},
        {0x28, {&op_morphObject, "objmorph", ""}},
        {0x30, {&op_setShown, "objshow", ""}},
        {0x31, {&op_setVisible, "objvisible", ""}},
        {0x32, {&op_setLevel, "objlevel", ""}},
        {0x33, {&op_moveTo, "objpos", ""}},
        {0x34, {&op_setTransparency, "objtransp", ""}},
        {0x35, {&op_setValue, "objvalue", ""}},
        {0x38, {&op_setParameter, "objparam", ""}},
        {0x3C, {&op_setHitMask, "objhitmask", ""}},
        {0x3D, {&op_hitTest, "objhit", ""}},
        {0x3F, {&op_buildImageCache, "objcache", ""}},
        {0x50, {&op_createSprite, "spnew", ""}},
        {0x51, {&op_deleteSprite, "spdel", ""}},
        {0x54, {&op_showSprite, "spshow", ""}},
        {0x55, {&op_spriteMask, "spmask", ""}},
        {0x56, {&op_spritePicture, "sppic", ""}},
        {0x57, {&op_spriteBitmap, "spbmp", ""}},
        {0x58, {&op_spriteMix, "spmix", ""}},
        {0x59, {&op_spriteRipple, "spripple", ""}},
        {0x5A, {&op_spriteScaled, "spscale", ""}},
        {0x5B, {&op_spriteRotated, "sprotate", ""}},
        {0x80, {&op_createWindow, "winnew", ""}},
        {0x81, {&op_deleteWindow, "windel", ""}},
        {0x84, {&op_showMessageWindow, "winshow", ""}},
        {0x85, {&op_placeWindow, "winplace", ""}},
        {0x86, {&op_windowBack, "winback", ""}},
        {0x87, {&op_windowFont, "winfont", ""}},
        {0x88, {&op_windowArea, "winarea", ""}},
        {0x8A, {&op_windowLineSpacing, "winspacing", ""}},
        {0x8B, {&op_windowIconsOnText, "winiconsontext", ""}},
        {0x8C, {&op_windowBackVisible, "winbackshow", ""}},
        {0x8D, {&op_windowDrawBack, "winbackdraw", ""}},
        {0x90, {&op_windowPrint, "winprint", ""}},
        {0x94, {&op_printDelay, "printdelay", ""}},
        {0x95, {&op_printScroll, "printscroll", ""}},
        {0x96, {&op_printFade, "printfade", ""}},
        {0x97, {&op_printAutoAdvance, "printauto", ""}},
        {0x98, {&op_keyWaitFrames, "keywaitframes", ""}},
        {0x99, {&op_keyWaitInterval, "keywaitinterval", ""}},
        {0x9A, {&op_keyWaitPosition, "keywaitpos", ""}},
        {0x9B, {&op_minPageTime, "printmintime", ""}},
        {0x9C, {&op_shadowSwitch, "shadow", ""}},
        {0x9D, {&op_shadowSettings, "shadowset", ""}},
        {0x9F, {&op_skipToEnd, "printskipend", ""}},
        {0xA0, {&op_textMenu, "menu", ""}},
        {0xA1, {&op_drawMenuItems, "menuitems", ""}},
        {0xA2, {&op_cursorMenu, "menucursor", ""}},
        {0xA3, {&op_cursorMenuBlink, "menucursorblink", ""}},
        {0xA4, {&op_menuHighlight, "menuhighlight", ""}},
        {0xA5, {&op_menuBlinkInterval, "menublink", ""}},
        {0xA6, {&op_menuCursorKeys, "menucursorkeys", ""}},
        {0xA7, {&op_windowItemColours, "winitemcolours", ""}},
        {0xAF, {&op_inputWhenActive, "menuactiveonly", ""}},
        {0xB0, {&op_iconMenu, "iconmenu", ""}},
        {0xB1, {&op_iconMenuOverlays, "iconmenux", ""}},
        {0xB4, {&op_drawIcons, "icons", ""}},
        {0xB5, {&op_drawIconsOverlays, "iconsx", ""}},
        {0xE0, {&op_createGroup, "grpnew", ""}},
        {0xE1, {&op_deleteGroup, "grpdel", ""}},
        {0xE4, {&op_showGroup, "grpshow", ""}},
        {0xE5, {&op_moveGroup, "grpmove", ""}},
        {0xE8, {&op_attachToGroup, "grpadd", ""}},
        {0xE9, {&op_detachFromGroup, "grpremove", ""}},
        {0xF8, {&op_clearClickRegions, "clkclear", ""}},
        {0xFA, {&op_addClickRegion, "clkadd", ""}},
        {0xFB, {&op_removeClickRegion, "clkremove", ""}},
        {0xFC, {&op_clickRegionAtPointer, "clkat", ""}},
        {0xFD, {&op_clickRegionState, "clkstate", ""}},
    });

// The 0x91 group holds thirteen window and text rows under a second escape, starting at 0x8C. Its
// sub-opcodes belong to this escape alone, so 0x8C and 0x8D here name wintextshow and wintextdraw,
// while the same numbers in the 0x90 group name winbackshow and winbackdraw. Rows 0x92, 0x93 and
// 0x9D repeat the mnemonics of 0x90, 0x91 and 0x9C with nd appended, each with a handler of its
// own.
constinit const InstructionGroup kGraphics2 =
    makeGroup(0x91, "gfx2", "未定義のグラフィック制御命令 $91%02X を検出しました",
              &undefinedInstruction<0x91>,
              {
                  {0x8C, {&op_windowTextVisible, "wintextshow", ""}},
                  {0x8D, {&op_windowDrawText, "wintextdraw", ""}},
                  {0x8E, {&op_windowClearText, "winclear", ""}},
                  {0x8F, {&op_windowPen, "winpen", ""}},
                  {0x90, {&op_windowLayoutPrint, "winlayoutprint", ""}},
                  {0x91, {&op_windowPrintNow, "winprintnow", ""}},
                  {0x92, {&op_windowLayoutPrintNd, "winlayoutprintnd", ""}},
                  {0x93, {&op_windowPrintNowNd, "winprintnownd", ""}},
                  {0x94, {&op_rubyDictionary, "ruby", ""}},
                  {0x95, {&op_rubyFind, "rubyfind", ""}},
                  {0x98, {&op_textDisplay, "textset", ""}},
                  {0x9C, {&op_layoutText, "textlayout", ""}},
                  {0x9D, {&op_layoutTextPlain, "textlayoutnd", ""}},
              });

// The 0x92 group holds three text drawing rows, 0x1C to 0x1E. They have the same row shape as the
// other groups, and the failure text names $92.
constinit const InstructionGroup kGraphics3 =
    makeGroup(0x92, "gfx3", "未定義のグラフィック制御命令 $92%02X を検出しました",
              &undefinedInstruction<0x92>,
              {
                  {0x1C, {&op_drawText, "text", ""}},
                  {0x1D, {&op_drawTextWrapped, "textwrap", ""}},
                  {0x1E, {&op_drawTextOneBit, "text1bit", ""}},
              });

}  // namespace

// Each accessor returns its constinit table by reference. The table has static storage, so the
// reference may be kept for the program's life and no call builds anything.
const InstructionGroup& graphicsGroup() { return kGraphics; }
// The same for the 0x91 escape, whose table is distinct from the 0x90 one even where sub-opcodes
// coincide.
const InstructionGroup& graphics2Group() { return kGraphics2; }
// And for 0x92, the smallest of the three graphics tables.
const InstructionGroup& graphics3Group() { return kGraphics3; }

}  // namespace orv
