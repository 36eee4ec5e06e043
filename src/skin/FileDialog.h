#pragma once

// The open and save dialogs for files the user chooses (exchange files, key-matrix files).
// Both run modally over their owner and answer the chosen path, or an empty path when the
// user cancelled. Tests answer them through a hook instead of showing a dialog.

#include <filesystem>
#include <functional>
#include <string>

#include "skin/UIDefs.h"

namespace zorv {

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string filterText;        // the filter's words, e.g. "Keyboard settings"
  std::string pattern;           // its pattern, e.g. "*.KB.Config"
  std::string defaultExtension;  // added to a saved name typed without one, e.g. "KB.Config"
  std::filesystem::path folder;  // where the dialog starts; empty: the dialog's own choice
};

// Open: an existing file. Save: any name in an existing folder; an existing file is only
// chosen after the user agreed to replace it. Empty when cancelled.
std::filesystem::path ShowFileDialog(HWND owner, const FileDialogRequest& request);

// For tests: answers every dialog instead of showing it (an empty function restores them).
using FileDialogHook = std::function<std::filesystem::path(HWND owner, const FileDialogRequest& request)>;
void SetFileDialogHook(FileDialogHook hook);

}  // namespace zorv
