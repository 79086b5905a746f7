#pragma once
// The tool's one window: the notice, "ログ生成" (save dialog, report, confirmation box) and
// "閉じる", plus the about box from the window menu.

namespace syslens {

struct DialogOptions {
  // For automated checks: when non-negative, the dialog opens its about box and then closes
  // itself this many milliseconds after it first appeared, and the run fails unless both
  // windows were really shown. Such a run ends within a bounded time even if nothing appears.
  int smokeCloseAfterMs = -1;
};

// Initialises GTK with the command line, runs the dialog and returns the exit code: 0 after a
// normal close, 1 when a smoke run did not see its windows, 3 when no display can be opened.
int runDialog(int argc, char** argv, const DialogOptions& options);

}  // namespace syslens
