/*
 * Turns a failed write into a message for the user and shows it in a modeless box. SaveFailureText
 * picks the sentence for the kind of failure, then fills in the file's name and a reason drawn
 * from the error number. ShowSaveFailure remembers the boxes still open, so that a repeated
 * failure does not stack up copies. The two Tell functions go through it and also hand back the
 * short wording for a result line.
 */
#include "ui/SaveFailure.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

// Only the first occurrence of the mark is replaced, and a text without the mark comes back
// unchanged, so a translation may leave one out.
std::u16string Replace(std::u16string text, std::u16string_view mark, const std::u16string& value) {
  if (const size_t at = text.find(mark); at != std::u16string::npos) text.replace(at, mark.size(), value);
  return text;
}

std::u16string Why(const WriteResult& failed, const TextTable& t) {
  switch (failed.errorNumber) {
    case ENOSPC:
    case EDQUOT:
      return t.Text(u"SaveWhyDiskFull", u"the disk is full");
    case EACCES:
    case EPERM:
    case EROFS:
      return t.Text(u"SaveWhyReadOnly", u"the file or its folder may not be written");
    // Any other number, 0 included, gets the general reason, so the sentence's "%2" has a text in
    // every case.
    default:
      return t.Text(u"SaveWhyOther", u"the system did not write it");
  }
}

}  // namespace

std::u16string SaveFailureText(SaveFailureKind kind, const WriteResult& failed, const LanguageTexts& texts) {
  const TextTable& t = texts.messages;
  std::u16string text;
  switch (kind) {
    case SaveFailureKind::File:
      text = t.Text(u"SaveFailed", u"%1 could not be saved: %2.");
      break;
    case SaveFailureKind::OnDevice:
      text = t.Text(u"SaveFailedOnDevice",
                    u"The device has the change, but %1 could not be saved: %2. Without it, the next start puts the "
                    u"saved settings back on the device.");
      break;
    case SaveFailureKind::ImportUndone:
      text = t.Text(u"SaveFailedImport", u"The import was undone: %1 could not be saved: %2.");
      break;
  }
  const std::filesystem::path& file = failed.file;
  // An empty path is shown as "?", so the sentence still has a subject.
  return Replace(Replace(text, u"%1", Utf8ToUtf16(file.empty() ? std::string("?") : file.string())), u"%2",
                 Why(failed, t));
}

void ShowSaveFailure(HWND owner, SaveFailureKind kind, const WriteResult& failed, const LanguageTexts& texts) {
  // One action may save the same file several times (a new macro group is saved, then its
  // first macro as it is selected): a failure whose box is still open is not told again.
  static std::vector<std::pair<HWND, std::u16string>> open;
  // Closed boxes are dropped before the comparison; otherwise a failure the user has already
  // dismissed would not be shown when it happens again.
  std::erase_if(open, [](const auto& box) { return !IsWindow(box.first); });
  const std::u16string text = SaveFailureText(kind, failed, texts);
  // The finished text is compared, not the owner: another file, reason or kind opens its own box,
  // while the same text over another window does not.
  if (std::any_of(open.begin(), open.end(), [&text](const auto& box) { return box.second == text; })) return;
  const HWND box = ShowMessageModeless(owner, CDuiString(texts.messages.Text(u"SaveFailedTitle", u"Not saved")),
                                       CDuiString(text), CDuiString(texts.keyboard.Text(u"MessageOK", u"OK")));
  // Without a window nothing is recorded, so the next identical failure tries again.
  if (box != nullptr) open.emplace_back(box, text);
}

namespace {
WriteResultLine::Wording Tell(HWND owner, SaveFailureKind kind, const WriteResult& notSaved, const LanguageTexts& texts) {
  ShowSaveFailure(owner, kind, notSaved, texts);
  // The wording captures nothing and looks its text up when called, so it follows the language
  // texts passed at that moment.
  return [](const LanguageTexts& t) { return t.messages.Text(u"SaveFailedTitle", u"Not saved"); };
}
}  // namespace

WriteResultLine::Wording TellNotSavedOnDevice(HWND owner, const WriteResult& notSaved, const LanguageTexts& texts) {
  return Tell(owner, SaveFailureKind::OnDevice, notSaved, texts);
}

WriteResultLine::Wording TellNotSaved(HWND owner, const WriteResult& notSaved, const LanguageTexts& texts) {
  return Tell(owner, SaveFailureKind::File, notSaved, texts);
}

}  // namespace zorv
