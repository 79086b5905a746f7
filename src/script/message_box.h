#pragma once
// The one way the engine shows a message box: the mouse cursor is visible while the box is up,
// and the recorded key state is cleared afterwards so the key that closed the box is not seen
// by the script.

#include "platform/user_prompts.h"

namespace orv {

class Engine;

BoxAnswer showMessageBox(Engine& engine, const BoxRequest& box);

}  // namespace orv
