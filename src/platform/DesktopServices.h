#pragma once

// The desktop's services the program reaches through Qt (target zorv_platform_qt): the
// desktop's opener for documents and addresses, starting a program without waiting for it,
// and whether the computer is online.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "OpenTarget.h"

namespace zorv {

// Hands a checked target to the desktop's opener as its only argument. False when the
// opener could not be started.
bool OpenWithDesktop(const OpenTarget& target);

// Checks `text` (CheckOpenTarget) and opens it. False, with a log line, when the text is
// refused or the opener fails.
bool OpenDocumentOrAddress(std::string_view text, const std::filesystem::path& programFolder);

// Starts `program` as a new process in `workingFolder`, without arguments, without a shell
// and without waiting for it. False at once when it cannot be started (missing, not a
// program).
bool StartProgramDetached(const std::filesystem::path& program, const std::filesystem::path& workingFolder);

// Whether the computer reaches the internet, as the desktop's network service tells;
// nothing when the platform cannot tell. Makes no network request itself.
std::optional<bool> QueryOnlineState();

// For tests: replace the opener and the network state (an empty function restores them).
void SetDesktopOpenHookForTesting(std::function<bool(const OpenTarget&)> hook);
void SetOnlineStateHookForTesting(std::function<std::optional<bool>()> hook);

}  // namespace zorv
