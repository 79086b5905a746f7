#pragma once
// Handlers of the graphics group ($90) for display objects: generic object settings, groups,
// sprites, object motions and click regions. Operands are popped in reverse of the order the
// script pushes them.

#include <cstdint>

namespace orv {

class DisplayObject;
class ScriptThread;
class Sprite;

int op_autoRefresh(ScriptThread& t);           // $90 0A
int op_fadeObject(ScriptThread& t);            // $90 20
int op_moveObject(ScriptThread& t);            // $90 21
int op_fadeObjectLimited(ScriptThread& t);     // $90 22
int op_moveObjectLimited(ScriptThread& t);     // $90 23
int op_pathObject(ScriptThread& t);            // $90 24
int op_morphObject(ScriptThread& t);           // $90 28
int op_setShown(ScriptThread& t);              // $90 30
int op_setVisible(ScriptThread& t);            // $90 31
int op_setLevel(ScriptThread& t);              // $90 32
int op_moveTo(ScriptThread& t);                // $90 33
int op_setTransparency(ScriptThread& t);       // $90 34
int op_setValue(ScriptThread& t);              // $90 35
int op_setParameter(ScriptThread& t);          // $90 38
int op_setHitMask(ScriptThread& t);            // $90 3C
int op_hitTest(ScriptThread& t);               // $90 3D
int op_buildImageCache(ScriptThread& t);       // $90 3F
int op_backgroundPicture(ScriptThread& t);     // $90 40
int op_backgroundCrossfade(ScriptThread& t);   // $90 41
int op_backgroundPlane(ScriptThread& t);       // $90 42
int op_backgroundRule(ScriptThread& t);        // $90 43
int op_backgroundFrames(ScriptThread& t);      // $90 44
int op_backgroundWarp(ScriptThread& t);        // $90 45
int op_backgroundGradation(ScriptThread& t);   // $90 46
int op_backgroundRipple(ScriptThread& t);      // $90 47
int op_backgroundZoom(ScriptThread& t);        // $90 48
int op_backgroundRotation(ScriptThread& t);    // $90 49
int op_backgroundMosaic(ScriptThread& t);      // $90 4A
int op_backgroundShow(ScriptThread& t);        // $90 4C
int op_createSprite(ScriptThread& t);          // $90 50
int op_deleteSprite(ScriptThread& t);          // $90 51
int op_showSprite(ScriptThread& t);            // $90 54
int op_spriteMask(ScriptThread& t);            // $90 55
int op_spritePicture(ScriptThread& t);         // $90 56
int op_spriteBitmap(ScriptThread& t);          // $90 57
int op_spriteMix(ScriptThread& t);             // $90 58
int op_spriteRipple(ScriptThread& t);          // $90 59
int op_spriteScaled(ScriptThread& t);          // $90 5A
int op_spriteRotated(ScriptThread& t);         // $90 5B
int op_createGroup(ScriptThread& t);           // $90 E0
int op_deleteGroup(ScriptThread& t);           // $90 E1
int op_showGroup(ScriptThread& t);             // $90 E4
int op_moveGroup(ScriptThread& t);             // $90 E5
int op_attachToGroup(ScriptThread& t);         // $90 E8
int op_detachFromGroup(ScriptThread& t);       // $90 E9
int op_clearClickRegions(ScriptThread& t);     // $90 F8
int op_addClickRegion(ScriptThread& t);        // $90 FA
int op_removeClickRegion(ScriptThread& t);     // $90 FB
int op_clickRegionAtPointer(ScriptThread& t);  // $90 FC
int op_clickRegionState(ScriptThread& t);      // $90 FD

// Shared checks; each raises its message as a script error.
void checkPriority(ScriptThread& t, int32_t priority);
DisplayObject& objectOf(ScriptThread& t, uint32_t handle);
Sprite& spriteOf(ScriptThread& t, uint32_t handle);
// Invalidates an object that is shown; a group stands for its members, so it always passes
// the change on to them.
void invalidateIfShown(DisplayObject& o);

}  // namespace orv
