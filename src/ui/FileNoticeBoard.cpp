/*
 * Builds the text of the file notices and shows it in one modeless warning box.
 * FileNoticeBoard::Show drops the notices already told and passes the rest to ShowFileNotices,
 * which picks the title and gets the body from FileNoticeText. Only the board keeps state between
 * calls; calling ShowFileNotices directly shows its notices each time.
 */
#include "ui/FileNoticeBoard.h"

#include <algorithm>

#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

// Replaces the first occurrence only. A translated text without the mark comes back unchanged, so
// the sentence still appears, just without the path.
std::u16string Replace(std::u16string text, std::u16string_view mark, const std::u16string& value) {
  if (const size_t at = text.find(mark); at != std::u16string::npos) text.replace(at, mark.size(), value);
  return text;
}

// Makes a path readable without needing the file to exist, since a notice may be about a missing
// one. The error code keeps absolute from throwing; on failure the path is shown as it was given.
// Normalising works on the text alone: data/../a.json ends in a.json, with forward slashes.
std::u16string Shown(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  return Utf8ToUtf16((ec ? file : absolute).lexically_normal().generic_string());
}

}  // namespace

void ShowFileNotices(HWND owner, const std::vector<FileNotice>& notices, const LanguageTexts& texts) {
  // Has to come before the title is chosen, because all_of is true for an empty list.
  if (notices.empty()) return;
  // Files put back are not damaged: the box says what happened to them.
  const bool allPutBack = std::all_of(notices.begin(), notices.end(),
                                      [](const FileNotice& n) { return n.problem == FileNotice::Problem::PutBack; });
  const std::u16string title = allPutBack ? texts.othersUI.Text(u"FilePutBackTitle", u"Unfinished change undone")
                                          : texts.othersUI.Text(u"FileNoticeTitle", u"Damaged file");
  ShowMessageModeless(owner, CDuiString(title), CDuiString(FileNoticeText(notices, texts)),
                      CDuiString(texts.keyboard.Text(u"MessageOK", u"OK")), BoxIcon::Warning);
}

// Each notice gives one line of two sentences, first what is wrong with the file and then what is
// used instead. Neither switch has a default, so a new Problem or Instead value needs its own case
// here or its sentence is left out.
std::u16string FileNoticeText(const std::vector<FileNotice>& notices, const LanguageTexts& texts) {
  const TextTable& t = texts.othersUI;
  std::u16string text;
  for (const FileNotice& n : notices) {
    // The break goes before each line but the first, so the text does not end with an empty line.
    if (!text.empty()) text += u"\n";
    const std::u16string file = Shown(n.file);
    switch (n.problem) {
      case FileNotice::Problem::KeptAside:
        text += Replace(Replace(t.Text(u"FileKeptAside", u"%1 could not be read whole. A copy of it is kept as %2."),
                                u"%1", file),
                        u"%2", Shown(n.keptCopy));
        break;
      case FileNotice::Problem::PlacesNoKey:
        text += Replace(t.Text(u"FileNoMatrix", u"%1 places no key of this keyboard."), u"%1", file);
        break;
      case FileNotice::Problem::PlacesFewerKeys:
        text += Replace(t.Text(u"FileMatrixShort", u"%1 does not place every key of this keyboard."),
                        u"%1", file);
        break;
      case FileNotice::Problem::PutBack:
        text += Replace(t.Text(u"FilePutBack", u"%1 was put back as it was before a change that an earlier run left "
                                               u"unfinished."),
                        u"%1", file);
        break;
      case FileNotice::Problem::JournalNotUsed:
        text += Replace(Replace(t.Text(u"FileJournalNotUsed",
                                       u"%1 is not a record of an unfinished change that this program can use: it "
                                       u"changed nothing. It is kept as %2."),
                                u"%1", file),
                        u"%2", Shown(n.keptCopy));
        break;
      case FileNotice::Problem::TooLarge:
        text += Replace(Replace(t.Text(u"FileTooLarge", u"%1 is too large to be read. It is kept as %2."), u"%1", file),
                        u"%2", Shown(n.keptCopy));
        break;
      case FileNotice::Problem::Missing:
        text += Replace(t.Text(u"FileMissing", u"%1 is missing."), u"%1", file);
        break;
      case FileNotice::Problem::LeftAsItIs:
        text += Replace(t.Text(u"FileLeftAsItIs", u"%1 could not be read whole. It is left as it is and not written over."),
                        u"%1", file);
        break;
    }
    text += u" ";
    switch (n.instead) {
      case FileNotice::Instead::Factory:
        text += t.Text(u"FileUsedFactory", u"The factory settings are used in its place.");
        break;
      case FileNotice::Instead::Backup:
        text += Replace(t.Text(u"FileUsedBackup", u"The earlier key matrix %1 is used in its place."), u"%1",
                        Shown(n.standIn));
        break;
      case FileNotice::Instead::Nothing:
        text += t.Text(u"FileNoKeysWritten", u"No key is written to the keyboard until a key matrix is imported.");
        break;
      case FileNotice::Instead::PlacedKeysOnly:
        text += Replace(t.Text(u"FilePlacedKeysOnly",
                               u"Only the keys placed by %1 are written to the keyboard; its other keys are left as they are."),
                        u"%1", Shown(n.standIn));
        break;
      case FileNotice::Instead::WholeGroups:
        text += t.Text(u"FileUsedWholeGroups", u"The macro groups that could be read whole are used.");
        break;
      case FileNotice::Instead::NothingToMouse:
        text += t.Text(u"FileNothingToMouse",
                       u"Nothing is written to the mouse until the program is installed again.");
        break;
      case FileNotice::Instead::NoStandIn:
        text.pop_back();  // the blank before a sentence that has none
        break;
    }
  }
  return text;
}

// Takes the full result of a load, including an empty list: that shows no box but clears told_.
// For loads giving A, then A and B, then B, then A, the boxes list A, then B, then nothing, then A
// again.
void FileNoticeBoard::Show(HWND owner, const std::vector<FileNotice>& notices, const LanguageTexts& texts) {
  std::vector<FileNotice> fresh;
  for (const FileNotice& n : notices) {
    // The whole notice is compared, not just the path, so a file that comes back with a different
    // problem is told again.
    if (std::find(told_.begin(), told_.end(), n) == told_.end()) fresh.push_back(n);
  }
  // The list is replaced rather than added to, which is how a file absent from this load is
  // forgotten. It has to come after the loop, or no notice would count as fresh.
  told_ = notices;
  ShowFileNotices(owner, fresh, texts);
}

}  // namespace zorv
