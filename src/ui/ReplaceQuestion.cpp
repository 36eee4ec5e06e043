/*
 * Asks the user before something is replaced or deleted. QuestionOf maps each case to its text
 * keys and English wording, the language table supplies the text, ReplaceQuestionText puts the
 * names in, and AskBeforeReplacing shows the result as a modal question with a confirm and a
 * cancel button.
 */
#include "ui/ReplaceQuestion.h"

#include <array>

#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

// The English texts are handed to the table lookup along with their keys. Both texts must keep the
// same "%1" to "%3" places, as the names are filled in after the lookup.
struct Question {
  const char16_t* key;
  const char16_t* english;
  const char16_t* buttonKey;  // also the box's title
  const char16_t* buttonEnglish;
};

// The order of the names a caller passes follows from these texts: for an import of one profile
// the file comes first, then the profile; for a reset or a delete the profile is the first name.
Question QuestionOf(Replacing what) {
  switch (what) {
    case Replacing::KeyboardProfileReset:
      return {
          u"AskResetProfile",
          u"Reset the profile \"%1\" to the factory settings? Its keys and lighting are replaced. The sleep "
          u"time is kept.",
          u"ButtonReset", u"Reset"};
    case Replacing::MouseReset:
      return {u"AskResetMouse",
              u"Reset the mouse to the factory settings? The buttons, DPI, report rate and lighting of all "
              u"profiles and the sensor settings are replaced. The sleep time is kept.",
              u"ButtonReset", u"Reset"};
    case Replacing::KeyboardImportOne:
      return {u"AskImportProfile",
              u"Import %1? The keys and lighting of the profile \"%2\" are replaced by those in the file.",
              u"ButtonImport", u"Import"};
    case Replacing::KeyboardImportBoth:
      return {
          u"AskImportProfiles",
          u"Import %1? The keys and lighting of the profiles \"%2\" and \"%3\" are replaced by those in the "
          u"file.",
          u"ButtonImport", u"Import"};
    case Replacing::MouseImport:
      return {u"AskImportMouse",
              u"Import %1? The buttons, DPI stages, report rate and lighting of all the mouse's profiles are "
              u"replaced by those in the file.",
              u"ButtonImport", u"Import"};
    case Replacing::KeyMatrixImport:
      return {
          u"AskImportMatrix",
          u"Import %1 as the key matrix? Where this keyboard's keys sit is replaced by the file's places.",
          u"ButtonImport", u"Import"};
    case Replacing::ProfileDelete:
      return {u"AskDeleteProfile", u"Delete the profile \"%1\"? Its keys and lighting are lost.",
              u"ButtonDelete", u"Delete"};
    case Replacing::FactoryMacros:
      return {u"AskFactoryMacros",
              u"Restore the factory macros? Every macro group and macro is replaced by the factory ones.",
              u"ButtonRestore", u"Restore"};
  }
  return {};
}

}  // namespace

std::u16string ReplaceQuestionText(const TextTable& messages, Replacing what,
                                   const std::vector<std::u16string>& names) {
  const Question q = QuestionOf(what);
  std::u16string text = messages.Text(q.key, q.english);
  constexpr std::array<std::u16string_view, 3> kPlaces{u"%1", u"%2", u"%3"};
  // Names past the third are ignored, and a place without a name stays in the text as it is.
  for (size_t i = 0; i < names.size() && i < kPlaces.size(); ++i) {
    // Places are found by number, not by position, so a translation may put "%2" before "%1" or
    // leave one out. The names "a.bin" and "Work" turn the one-profile import into: Import a.bin?
    // The keys and lighting of the profile "Work" are replaced by those in the file.
    if (const size_t at = text.find(kPlaces[i]); at != std::u16string::npos)
      text.replace(at, kPlaces[i].size(), names[i]);
  }
  return text;
}

bool AskBeforeReplacing(HWND parent, const TextTable& messages, Replacing what,
                        const std::vector<std::u16string>& names) {
  const Question q = QuestionOf(what);
  const CDuiString button(messages.Text(q.buttonKey, q.buttonEnglish));
  // Only the confirm button gives 1; cancelling, Escape and closing the box all count as no.
  return ShowMessageBox(parent, button, CDuiString(ReplaceQuestionText(messages, what, names)), 1, button,
                        CDuiString(messages.Text(u"ButtonCancel", u"Cancel")), BoxIcon::Question) == 1;
}

}  // namespace zorv
