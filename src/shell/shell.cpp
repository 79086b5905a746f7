/*
 * Bridges the platform window and the engine: each frame beginFrame refreshes the text-entry
 * overlay and the cursor, and pumpOneMessage takes one window message and hands it to dispatch,
 * which lets the text-entry field claim it before windowProcedure turns it into key-table presses
 * and releases, engine events and window state. The shell registers itself in the engine on
 * construction, unregisters on destruction and supplies the physical-key test the key table uses.
 * It also starts external programs, optionally waiting for them while it keeps pumping messages,
 * and runs the program set aside for exit.
 */
#include "shell/shell.h"

#include <thread>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "platform/clock.h"
#include "platform/event_source.h"
#include "platform/file_system.h"
#include "platform/instance_channel.h"
#include "platform/main_window.h"
#include "platform/process_launcher.h"
#include "shell/text_entry_view.h"
#include "sound/sound_control.h"
#include "text/text_system.h"

namespace orv {

namespace {

constexpr const char* kUninstallerLock = "Uninstaller for Quillfeather is executing.";

// Key messages with a code of 256 or more are kept out of the key table and the screen-mode key
// test.
bool validKey(uint32_t code) { return code < 256; }

// A message with only its number set; every other field keeps its default.
WindowMessage message(uint32_t number) {
  WindowMessage m;
  m.message = number;
  return m;
}

// The same message under another number ("send a left press with the same parameters").
WindowMessage as(const WindowMessage& m, uint32_t number) {
  WindowMessage copy = m;
  copy.message = number;
  return copy;
}

}  // namespace

Shell::Shell(Engine& engine, std::function<bool(uint64_t)> beginFrame)
    : engine_(engine), platform_(engine.platform()), beginFrame_(std::move(beginFrame)) {
  // The engine reaches the shell through these pointers; the destructor clears them only if they
  // still point here, so a newer shell's registration survives.
  engine_.host = this;
  engine_.shellServices = this;
  engine_.shell.buttonsSwapped = platform_.events.buttonsSwapped();
  // The key table asks this hook whether a key is physically held; physicalKey answers after
  // button swapping and the right-button mode.
  engine_.shell.physical = [this](int code) { return physicalKey(code); };
}

Shell::~Shell() {
  if (engine_.host == this) engine_.host = nullptr;
  if (engine_.shellServices == this) engine_.shellServices = nullptr;
  engine_.shell.physical = nullptr;
}

std::string Shell::windowTitle() const {
  // Launcher mode gets a fixed title; otherwise the sound library's version text is appended.
  if (engine_.shell.launcherMode) return "Orvane in Launcher mode";
  return "Halcyra - Orvane ver 1.63 ( build : 396.2e ) with Sonaris ver " +
         sound::libraryVersionText();
}

// Returns false, dispatching nothing, when the platform cannot make the window; otherwise the
// create message goes through dispatch so the shell marks the window as existing.
bool Shell::createMainWindow() {
  const bool launcher = engine_.shell.launcherMode;
  if (!platform_.window.create(windowTitle(), launcher ? kLauncherWidth : kClientWidth,
                               launcher ? kLauncherHeight : kClientHeight))
    return false;
  // The window was made centred; the database's remembered place wins outside launcher mode.
  if (!launcher) {
    if (std::optional<std::pair<int32_t, int32_t>> at =
            engine_.saveStorage.databaseWindowPosition(fileLookup(engine_)))
      platform_.window.place(at->first, at->second);
  }
  dispatch(message(kWmCreate));
  return true;
}

void Shell::destroyMainWindow() {
  // Only an existing window is destroyed, and only then is the destroy message, which posts quit,
  // dispatched.
  if (!platform_.window.exists()) return;
  platform_.window.destroy();
  dispatch(message(kWmDestroy));
}

void Shell::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  // Posted messages carry the clock time of posting.
  m.time = platform_.clock.nowMs();
  platform_.events.post(m);
}

bool Shell::beginFrame(uint64_t frame) {
  syncTextEntry();
  // The platform cursor is touched only when the engine's wish changes.
  if (engine_.cursorVisible() != cursorShown_) {
    cursorShown_ = engine_.cursorVisible();
    platform_.window.setCursorVisible(cursorShown_);
  }
  // Without a frame callback every frame may go on.
  return beginFrame_ ? beginFrame_(frame) : true;
}

bool Shell::pumpOneMessage() {
  // A text from another instance raises the window; a non-empty one becomes a hand-over message
  // whose lParam counts the terminator, so "a.txt" gives 6.
  if (platform_.instance) {
    if (std::optional<std::string> text = platform_.instance->receive()) {
      platform_.window.raise();
      if (!text->empty()) {
        WindowMessage m;
        m.message = kWmHandOver;
        m.lParam = static_cast<uint32_t>(text->size() + 1);
        m.text = std::move(*text);
        platform_.events.post(m);
      }
    }
  }
  WindowMessage m;
  // Returns false when no message is waiting, so the caller can stop pumping for this frame.
  if (!platform_.events.take(m)) return false;
  // Recorded before the quit check, so lastMessage reports a quit message too.
  last_ = m;
  // Quit never reaches dispatch: it unwinds the caller with wParam as the exit code.
  if (m.message == kWmQuit) throw QuitMessage{static_cast<int>(m.wParam)};
  dispatch(m);
  return true;
}

void Shell::lastMessage(uint32_t& message, uint32_t& wParam, uint32_t& lParam) {
  message = last_.message;
  wParam = last_.wParam;
  lParam = last_.lParam;
}

uint32_t Shell::dispatch(const WindowMessage& m) {
  // A message the text-entry field claims returns 0 without reaching the window procedure.
  if (textEntryMessage(m)) return 0;
  return windowProcedure(m);
}

bool Shell::textEntryMessage(const WindowMessage& m) {
  TextEntryField& field = engine_.shell.textEntry;
  switch (m.message) {
    case kWmTextInput:
      if (field.focused()) {
        // Committed text first clears the composition, then is typed after conversion from UTF-8
        // to code page 932.
        field.compose({});
        field.type(utf8ToCp932(m.text));
      }
      // Text messages are claimed even without focus, so they never reach the window procedure.
      return true;
    case kWmTextEditing:
      if (field.focused()) field.compose(m.text);
      return true;
    case kWmLButtonDown: {
      // A click on the field gives it the focus and goes no further.
      const int32_t x = static_cast<int16_t>(m.lParam & 0xFFFF);
      const int32_t y = static_cast<int16_t>(m.lParam >> 16);
      if (!field.contains(x, y)) return false;
      field.takeFocus();
      return true;
    }
    case kWmKeyDown:
    case kWmChar:
      if (!field.focused()) return false;
      // Backspace erases on key-down only; its char message is claimed without effect.
      if (m.message == kWmKeyDown && m.wParam == kVkBack) field.erase();
      // Tab and Enter hand the focus back to the main window (and go no further).
      if (m.wParam == kVkTab || m.wParam == kVkReturn) field.leave();
      return true;
    default: return false;  // releases still reach the key table, so no key stays held
  }
}

void Shell::syncTextEntry() {
  const TextEntryField& field = engine_.shell.textEntry;
  // The overlay and input area are redone only when the field's revision changes.
  if (field.revision() == entryRevision_) return;
  entryRevision_ = field.revision();
  const TextEntryField::Placement& p = field.placement();
  // Without a text system, or when drawing fails, a shown overlay is taken down once.
  if (engine_.text && drawTextEntry(*engine_.text, field, entryImage_)) {
    PresentedPicture picture;
    picture.pixels = entryImage_.view.pixels;
    picture.stride = entryImage_.view.stride;
    picture.width = entryImage_.view.width;
    picture.height = entryImage_.view.height;
    picture.bytesPerPixel = 4;
    platform_.window.showOverlay(&picture, p.x, p.y);
    entryShown_ = true;
  } else if (entryShown_) {
    platform_.window.showOverlay(nullptr, 0, 0);
    entryShown_ = false;
  }
  // Platform text input follows the focus, with the field's rectangle as the input area.
  if (field.focused() != entryInput_) {
    entryInput_ = field.focused();
    platform_.window.textInput(entryInput_, {p.x, p.y, p.width, p.height});
  }
}

bool Shell::physicalKey(int code) {
  ShellState& s = engine_.shell;
  auto hardware = [&](int c) {
    // With swapped buttons codes 1 and 2 trade places (3 - c), so code 1 always reads the logical
    // left button.
    if (s.buttonsSwapped && (c == 1 || c == 2)) c = 3 - c;
    return platform_.events.keyHeld(c);
  };
  // In right-button mode 1 either button counts as the left one and code 2 never reads as held,
  // matching windowProcedure, which re-sends right-button messages as left ones.
  if (s.rightButtonMode == 1) {
    if (code == 1) return hardware(1) || hardware(2);
    if (code == 2) return false;
  }
  return hardware(code);
}

uint32_t Shell::takePresses(int code) {
  return engine_.shell.keys.takePresses(code, [this](int c) { return physicalKey(c); });
}

void Shell::buttonPress(const WindowMessage& m, int code, bool& capture) {
  ShellState& s = engine_.shell;
  // Every button press counts as input activity and queues an input event with its key code before
  // the press is recorded.
  s.inputActivity++;
  s.events.queue(kEventInput, static_cast<uint32_t>(code), 0);
  // The drag list of display objects answers here once it exists; until then no object is
  // under the cursor.
  (void)m;
  s.keys.press(code, platform_.clock.nowMs());
  // No object takes the capture yet, so the matching release always reaches the key table.
  capture = false;
}

uint32_t Shell::windowProcedure(const WindowMessage& m) {
  ShellState& s = engine_.shell;
  // Watches see every message before it is handled, including ones passed to the default
  // procedure.
  s.watches.notice(m.message, m.wParam, m.lParam);
  const uint32_t now = platform_.clock.nowMs();
  switch (m.message) {
    case kWmCreate: s.windowExists = true; return 0;
    case kWmDestroy:
      s.windowExists = false;
      // Destroying the window ends the run through a posted quit, which pumpOneMessage turns into
      // a QuitMessage.
      post(kWmQuit);
      return 0;
    case kWmActivate:
      // The low word of wParam is nonzero for any kind of activation.
      s.active = (m.wParam & 0xFFFF) != 0;
      engine_.sound->focusChanged(s.active);
      // Back from a minimise the script asked for: the sound volumes and the display mode as
      // they were.
      if (s.active && s.restoreOnActivation && !platform_.window.minimised()) {
        engine_.sound->restoreVolumes();
        DisplaySurface& d = engine_.surface;
        // Re-applying the current size, pixel mode and full-screen flag restores the display mode.
        d.setScreenMode(d.sizeIndex(), d.pixelMode(), d.fullScreen());
        s.restoreOnActivation = false;
      }
      return defaultProcedure(m);
    case kWmPaint:
      // While a screen vibration or the script holds presentation, the window repaints what it
      // showed last; before the engine runs it is black.
      if (engine_.surface.presentationOn() && engine_.surface.presentationFree() &&
          s.engineRunning && engine_.surface.view().pixels)
        engine_.surface.presentWhole();
      else
        platform_.window.clear();
      return 0;
    case kWmDisplayChange: engine_.surface.recentreWindow(); return defaultProcedure(m);
    case kWmClose:
      s.inputActivity++;
      // Unless the script allows closing directly, a close only queues a request event for the
      // script and the window stays.
      if (s.closeDirectly) return defaultProcedure(m);
      s.events.queue(kEventCloseRequest, 0, 0);
      return 0;
    case kWmKeyDown:
      // Activity and an input event are recorded only when the key table accepts the press; the
      // screen-mode key is checked either way.
      if (validKey(m.wParam) && s.keys.press(static_cast<int>(m.wParam), now)) {
        s.inputActivity++;
        s.events.queue(kEventInput, m.wParam, 0);
      }
      // After a successful toggle the event carries 1 for full screen and 0 for windowed.
      if (validKey(m.wParam) && engine_.surface.isScreenModeKey(static_cast<int>(m.wParam)) &&
          engine_.surface.toggleFullScreen())
        s.events.queue(kEventFullScreen, engine_.surface.fullScreen() ? 1 : 0, 0);
      return defaultProcedure(m);
    case kWmKeyUp:
      if (validKey(m.wParam)) s.keys.release(static_cast<int>(m.wParam));
      return defaultProcedure(m);
    case kWmSysKeyDown:
      s.inputActivity++;
      // F4 as a system key becomes a close, which then follows the close rules above.
      if (m.wParam == kVkF4) post(kWmClose);
      return 0;
    case kWmSysKeyUp:
    case kWmSysChar: return 0;
    case kWmMenuChar: return 0x10000;
    case kWmLButtonDown: buttonPress(m, 1, s.leftCapture); return defaultProcedure(m);
    case kWmLButtonUp:
      // A release whose press was captured clears the capture and leaves the key table alone.
      if (s.leftCapture)
        s.leftCapture = false;
      else
        s.keys.release(1);
      return defaultProcedure(m);
    case kWmRButtonDown:
      // In right-button mode 1 the right button acts as the left, redispatched with the same
      // parameters.
      if (s.rightButtonMode == 1) return dispatch(as(m, kWmLButtonDown));
      buttonPress(m, 2, s.rightCapture);
      return defaultProcedure(m);
    case kWmRButtonUp:
      if (s.rightButtonMode == 1) return dispatch(as(m, kWmLButtonUp));
      if (s.rightCapture)
        s.rightCapture = false;
      else
        s.keys.release(2);
      return defaultProcedure(m);
    case kWmMButtonDown: {
      bool unused = false;
      // The middle button has no capture, so its flag is thrown away.
      buttonPress(m, 4, unused);
      return 0;
    }
    case kWmMButtonUp: s.keys.release(4); return 0;
    case kWmMouseWheel: {
      // The delta is the signed high word of wParam: 0x00780000 gives 120 and the away key,
      // 0xFF880000 gives -120 and the towards key.
      const int16_t delta = static_cast<int16_t>(m.wParam >> 16);
      if (delta == 0) return 0;
      s.inputActivity++;
      const int code = delta > 0 ? kKeyWheelAway : kKeyWheelTowards;
      s.events.queue(kEventInput, static_cast<uint32_t>(code), 0);
      // Scrolling a scroll target belongs to the knobs; without one the wheel is a key tap.
      s.keys.press(code, now);
      // Press and release in one step, so the wheel never stays held.
      s.keys.release(code);
      return 0;
    }
    case kWmXButtonDown: {
      s.inputActivity++;
      // Bit 16 of wParam set picks the first extra button, clear the second.
      const int code = (m.wParam >> 16) & 1 ? kKeyExtraButton1 : kKeyExtraButton2;
      s.events.queue(kEventInput, static_cast<uint32_t>(code), 0);
      s.keys.press(code, now);
      return 0;
    }
    case kWmXButtonUp:
      s.keys.release((m.wParam >> 16) & 1 ? kKeyExtraButton1 : kKeyExtraButton2);
      return 0;
    case kWmDropFiles: {
      // A window that does not accept drops is never told of one.
      if (!s.acceptDrops) return 0;
      // The event is queued even when the path is then not stored, so the script still learns of
      // the drop.
      s.events.queue(kEventPathReceived, 0, 0);
      // The script gets the engine's name of the file; a name too long for its 260 bytes
      // would name another file when cut, so it is not stored.
      std::string path = droppedPath(m.text);
      // The name must stay below the 260-byte capacity to leave room for the terminator: 259 bytes
      // are kept, 260 are not; an empty name also keeps the previous path.
      if (!path.empty() && path.size() < kPathCapacity) s.receivedPath = std::move(path);
      return 0;
    }
    case kWmHandOver: {
      s.events.queue(kEventPathReceived, 0, 0);
      // The channel already refused texts without a terminator in 260 bytes.
      const std::string path = m.text;
      if (path.size() < kPathCapacity) s.receivedPath = path;
      return 0;
    }
    default: return defaultProcedure(m);
  }
}

uint32_t Shell::defaultProcedure(const WindowMessage& m) {
  // Only a close leads to destruction here; every other message is answered 0.
  if (m.message == kWmClose) destroyMainWindow();
  return 0;
}

std::string Shell::droppedPath(const std::string& hostText) {
  if (hostText.empty()) return {};
  // A host path the file system can name in engine terms is stored as that name; otherwise the raw
  // text is converted to code page 932.
  if (std::optional<std::string> path = fileLookup(engine_).files().enginePath(hostText))
    return *path;
  return utf8ToCp932(hostText);
}

std::optional<std::filesystem::path> Shell::hostPath(const std::string& enginePath) {
  return fileLookup(engine_).files().hostPath(enginePath);
}

int Shell::startExternalProgram(const ExternalProgram& p) {
  FileLookup& lookup = fileLookup(engine_);
  // A given folder is joined with a backslash; otherwise the program name is appended directly to
  // the data folder.
  const std::string path =
      p.folder ? *p.folder + "\\" + p.program : lookup.dataFolder() + p.program;
  for (;;) {
    std::unique_ptr<RunningProcess> process;
    // A drive that is not ready or a path with no host equivalent counts as a failed start,
    // leading to the notice and retry below.
    if (lookup.driveReady(path)) {
      if (std::optional<std::filesystem::path> host = hostPath(path))
        process = platform_.launcher.start(*host, {});
    }
    if (process) {
      // Without waiting, success returns 1 at once and the main window is left as it is.
      if (!p.wait) return 1;
      if (p.hideMainWindow) platform_.window.show(false);
      // While the program runs the shell checks it every 10 ms and handles at most one message per
      // check, so the window keeps answering.
      while (!process->waitEnded(10)) {
        try {
          pumpOneMessage();
        } catch (const QuitMessage&) {
          // The window went away while waiting; the main loop sees that on its own pump.
          post(kWmQuit);
          break;
        }
      }
      // After the program ends, the shell sleeps in 100 ms steps while the uninstaller's named
      // lock is held.
      if (p.waitForUninstaller) {
        while (platform_.launcher.lockHeld(kUninstallerLock)) platform_.clock.sleepMs(100);
      }
      // The window is shown again even when it was not hidden.
      platform_.window.show(true);
      return 1;
    }
    // A failed start returns 0 silently when there is no notice to show.
    if (!p.notice) return 0;
    BoxRequest box;
    box.title = utf8ToCp932("通知");
    box.text = *p.notice;
    box.icon = BoxIcon::Information;
    if (!p.askRetry) {
      engine_.showBox(box);
      return 0;
    }
    box.buttons = BoxButtons::OkCancel;
    // OK retries the whole start; Cancel asks for confirmation, where Yes gives up with 0 and No
    // loops back to try again.
    if (engine_.showBox(box) == BoxAnswer::Ok) continue;
    BoxRequest confirm;
    confirm.title = utf8ToCp932("確認");
    confirm.text = utf8ToCp932("中止しますか？");
    confirm.buttons = BoxButtons::YesNo;
    confirm.icon = BoxIcon::Question;
    confirm.defaultButton = 1;
    if (engine_.showBox(confirm) == BoxAnswer::Yes) return 0;
  }
}

void Shell::runProgramAtExit() {
  // The request is taken out and cleared first, so a second call finds nothing and the program
  // starts at most once.
  std::optional<ProgramAtExit> p = std::move(engine_.shell.programAtExit);
  engine_.shell.programAtExit.reset();
  if (!p) return;
  ExternalProgram e;
  e.folder = p->folder;
  e.program = p->program;
  e.notice = p->notice;
  startExternalProgram(e);
}

}  // namespace orv
