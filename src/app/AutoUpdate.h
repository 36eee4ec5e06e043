#pragma once

// The update command: the separate updater program <program folder>/AutoUpdate/AutoUpdate.exe
// does the updating. LaunchAutoUpdate brings the updater's window to the front when the
// updater already runs (a process whose program file is named exactly "AutoUpdate.exe"),
// and starts it otherwise, without waiting for it. When it cannot be started (no updater
// is installed), the user is told so in a message box over `owner`; so too when it runs but
// its window belongs to another program, which this one cannot bring forward.

#include <filesystem>

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

enum class UpdaterLaunch { Started, AlreadyRunning, StartFailed };

// The box's English text; the language's [Messages] "UpdaterStartFailed" takes its place, and
// its caption is the language's "Tip".
inline constexpr const char16_t* kUpdaterStartFailedText =
    u"The updater could not be started: AutoUpdate/AutoUpdate.exe is missing or is not a program.";

inline constexpr const char16_t* kUpdaterRunningText =
    u"The updater is already running: its window is open on the desktop.";

UpdaterLaunch LaunchAutoUpdate(const std::filesystem::path& programFolder, HWND owner,
                               const LanguageTexts& texts = {});

}  // namespace zorv
