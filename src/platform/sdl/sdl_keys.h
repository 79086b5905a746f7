#pragma once
// SDL's keys as the virtual-key codes the engine's key messages carry.
//
// A key goes by the character its layout gives it, so the letters and punctuation follow the
// layout, and by its place on a US keyboard when the table does not know that character, so
// every key of a known place reaches the engine whatever the layout (the letters of a Cyrillic
// layout, say). The keys only some keyboards have (the ISO key beside the left Shift, the
// Japanese ro and yen keys) go by their place first: layouts give them characters that other
// keys type too.

#include <SDL_keycode.h>

#include <cstdint>

namespace orv {

// 0 for keys the engine does not know.
uint32_t sdlVirtualKey(SDL_Keycode key, SDL_Scancode place);

// Whether any key down in state (SDL's keyboard state: count bytes, one per scancode) stands for
// the virtual key in the current layout: the Ctrl code when either Ctrl is down, the Return
// code for either Enter. Never for 0.
bool sdlVirtualKeyHeld(uint32_t vk, const uint8_t* state, int count);

}  // namespace orv
