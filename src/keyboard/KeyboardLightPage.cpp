#include "keyboard/KeyboardLightPage.h"

namespace zorv {

KeyboardLedRows ReadKeyboardLedRows(const std::filesystem::path& /*featureFile*/) { return {}; }

KeyboardLightPage::KeyboardLightPage(CPaintManagerUI& pm, KeyboardController& controller,
                                     std::filesystem::path programFolder)
    : pm_(pm), controller_(controller), programFolder_(std::move(programFolder)) {}

void KeyboardLightPage::LoadLayouts(const std::filesystem::path& /*skinFolder*/) {}
bool KeyboardLightPage::OnNotify(TNotifyUI& /*msg*/) { return false; }
void KeyboardLightPage::RefreshLedModeList() {}
void KeyboardLightPage::RefreshLedPage() {}
void KeyboardLightPage::SelectLedModeUi(int /*mode*/) {}
void KeyboardLightPage::SelectLedModeListItem(int /*mode*/) {}
void KeyboardLightPage::TakeTexts(const LanguageTexts& /*texts*/) {}

}  // namespace zorv
