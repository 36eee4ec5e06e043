#include "keyboard/KeyboardProfileMenu.h"

namespace zorv {

KeyboardProfileMenu::KeyboardProfileMenu(CPaintManagerUI& pm, KeyboardController& controller,
                                         KeyboardPageHooks& page, std::filesystem::path programFolder)
    : pm_(pm), controller_(controller), page_(page), programFolder_(std::move(programFolder)) {}

KeyboardProfileMenu::~KeyboardProfileMenu() = default;

bool KeyboardProfileMenu::OnNotify(TNotifyUI& /*msg*/) { return false; }
KeyboardMenuResult KeyboardProfileMenu::OnProfileMenuCommand(std::u16string_view /*item*/) { return {}; }
void KeyboardProfileMenu::TakeTexts(const LanguageTexts& /*texts*/) {}

}  // namespace zorv
