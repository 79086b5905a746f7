// The graphics instruction groups (escapes 0x90, 0x91, 0x92), one row per sub-opcode.

#include "display/display_ops.h"
#include "effects/effects_ops.h"
#include "graphics/graphics_ops.h"
#include "graphics/surface_ops.h"
#include "script/instruction_set.h"

namespace orv {

namespace {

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
        {0x0F, {&op_setMatte, "matte", ""}},
        {0x10, {&op_loadPicture, "loadpic", ""}},
        {0x11, {&op_createBitmap, "bmpnew", ""}},
        {0x12, {&op_deleteBitmap, "bmpdel", ""}},
        {0x13, {&op_fillBitmap, "bmpfill", ""}},
        {0x14, {&op_bitmapFromData, "bmpdata", ""}},
        {0x15, {&op_readBitmap, "bmpread", ""}},
        {0x16, {&op_bitmapInfo, "bmpinfo", ""}},
        {0x18, {&op_blit, "blit", ""}},
        {0x19, {&op_maskedWipe, "wipe", ""}},
        {0x1A, {&op_vectorWarp, "warp", ""}},
        {0x1B, {&op_gradation, "gradation", ""}},
        {0x1C, {&op_stretchRectangle, "stretch", ""}},
        {0x1D, {&op_rotateZoom, "rotzoom", ""}},
        {0x1E, {&op_transferRectangle, "transfer", ""}},
        {0x1F, {&op_duplicateRectangle, "duplicate", ""}},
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
        {0x40, {&op_backgroundPicture, "bgpic", ""}},
        {0x41, {&op_backgroundCrossfade, "bgfade", ""}},
        {0x42, {&op_backgroundPlane, "bgplane", ""}},
        {0x43, {&op_backgroundRule, "bgrule", ""}},
        {0x44, {&op_backgroundFrames, "bgframes", ""}},
        {0x45, {&op_backgroundWarp, "bgwarp", ""}},
        {0x46, {&op_backgroundGradation, "bggradation", ""}},
        {0x47, {&op_backgroundRipple, "bgripple", ""}},
        {0x48, {&op_backgroundZoom, "bgzoom", ""}},
        {0x49, {&op_backgroundRotation, "bgrotate", ""}},
        {0x4A, {&op_backgroundMosaic, "bgmosaic", ""}},
        {0x4C, {&op_backgroundShow, "bgshow", ""}},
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

constinit const InstructionGroup kGraphics2 =
    makeGroup(0x91, "gfx2", "未定義のグラフィック制御命令 $91%02X を検出しました",
              &undefinedInstruction<0x91>,
              {
                  {0x10, {&op_zoomMap, "zoommap", ""}},
                  {0x11, {&op_scatterMap, "scattermap", ""}},
                  {0x12, {&op_circularWaveMap, "wavemap", ""}},
                  {0x13, {&op_polarMap, "polarmap", ""}},
                  {0x14, {&op_sphericalBendMap, "bendmap", ""}},
                  {0x15, {&op_lensMap, "lensmap", ""}},
                  {0x1C, {&op_scaleBitmap, "bmpscale", ""}},
                  {0x1E, {&op_alphaFromGray, "grayalpha", ""}},
              });

constinit const InstructionGroup kGraphics3 =
    makeGroup(0x92, "gfx3", "未定義のグラフィック制御命令 $92%02X を検出しました",
              &undefinedInstruction<0x92>,
              {
                  {0x00, {&op_registerRipple, "ripple", ""}},
                  {0x10, {&op_radialDistanceMap, "radialmap", ""}},
                  {0x11, {&op_straightDistanceMap, "straightmap", ""}},
                  {0x18, {&op_grayscaleCopy, "graycopy", ""}},
                  {0x19, {&op_invertGray, "grayinvert", ""}},
              });

}  // namespace

const InstructionGroup& graphicsGroup() { return kGraphics; }
const InstructionGroup& graphics2Group() { return kGraphics2; }
const InstructionGroup& graphics3Group() { return kGraphics3; }

}  // namespace orv
