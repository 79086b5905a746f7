#pragma once
// Handlers of the image transforms and map generators in the graphics groups ($90, $91, $92).
// Operands are popped in reverse of the order the script pushes them.

namespace orv {

class ScriptThread;

int op_maskedWipe(ScriptThread& t);          // $90 19
int op_vectorWarp(ScriptThread& t);          // $90 1A
int op_gradation(ScriptThread& t);           // $90 1B
int op_stretchRectangle(ScriptThread& t);    // $90 1C
int op_rotateZoom(ScriptThread& t);          // $90 1D
int op_transferRectangle(ScriptThread& t);   // $90 1E
int op_duplicateRectangle(ScriptThread& t);  // $90 1F

int op_zoomMap(ScriptThread& t);           // $91 10
int op_scatterMap(ScriptThread& t);        // $91 11
int op_circularWaveMap(ScriptThread& t);   // $91 12
int op_polarMap(ScriptThread& t);          // $91 13
int op_sphericalBendMap(ScriptThread& t);  // $91 14
int op_lensMap(ScriptThread& t);           // $91 15
int op_scaleBitmap(ScriptThread& t);       // $91 1C
int op_alphaFromGray(ScriptThread& t);     // $91 1E

int op_registerRipple(ScriptThread& t);       // $92 00
int op_radialDistanceMap(ScriptThread& t);    // $92 10
int op_straightDistanceMap(ScriptThread& t);  // $92 11
int op_grayscaleCopy(ScriptThread& t);        // $92 18
int op_invertGray(ScriptThread& t);           // $92 19

}  // namespace orv
