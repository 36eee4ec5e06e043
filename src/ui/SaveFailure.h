#pragma once

// The box a user gets when a change could not be saved: what became of the change, which of
// the user's files could not be written and why, in the user's language ([Messages]). One box
// per failed save; the pages call it where the save's outcome reaches them.

#include <string>

#include "platform/AtomicFile.h"
#include "skin/UIDefs.h"
#include "ui/ApplyProgress.h"

namespace zorv {

struct LanguageTexts;

enum class SaveFailureKind {
  File,         // a change of the program's files (macro groups, profiles): it was not kept
  OnDevice,     // the device has the change, the files do not
  ImportUndone  // an import was undone whole because its files could not be written
};

// The box's text: the kind's sentence naming the file, then why.
std::u16string SaveFailureText(SaveFailureKind kind, const WriteResult& failed, const LanguageTexts& texts);
// Shows it (modeless, over `owner`).
void ShowSaveFailure(HWND owner, SaveFailureKind kind, const WriteResult& failed, const LanguageTexts& texts);
// An apply run that reached the device but whose file could not be written, as every page
// tells it: the OnDevice box, and the page bar's words for it ("Not saved").
WriteResultLine::Wording TellNotSavedOnDevice(HWND owner, const WriteResult& notSaved, const LanguageTexts& texts);
// A setting or a change of the user's files that could not be kept, as every page tells it:
// the File box, and the same words for the page bar.
WriteResultLine::Wording TellNotSaved(HWND owner, const WriteResult& notSaved, const LanguageTexts& texts);

}  // namespace zorv
