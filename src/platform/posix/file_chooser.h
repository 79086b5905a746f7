#pragma once
// The desktop's file chooser as a separate program: zenity, else kdialog, found on PATH and
// started with an argument vector. Blocks until the player chose or gave up.

#include <string>
#include <vector>

#include "platform/user_prompts.h"

namespace orv {

// kUnavailable when neither chooser is installed or the one found could not show itself (no
// display). A chosen save name without an extension gets the request's extension.
FileDialogAnswer runDesktopFileChooser(const FileDialogRequest& request);

// The arguments (after the program name) that ask `program` ("zenity" or "kdialog") for this
// dialog; texts in UTF-8.
std::vector<std::string> fileChooserArguments(const std::string& program,
                                              const FileDialogRequest& request);

}  // namespace orv
