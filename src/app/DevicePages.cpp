// The device pages: the pages the window was given, the page of the current device opened
// (and built from its model's skin folder the first time, or after a change of skin sets),
// and the configuration of every present kind loaded, whichever page shows.

#include "app/MainWindow.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "mouse/MousePage.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"

namespace zorv {

void CZorvMainWnd::SetKeyboardPage(MainWindowPage* page, KeyboardPageHooks* hooks) {
  keyboardPage_ = page;
  keyboard_.SetPage(hooks);
  if (page != nullptr) page->SetHost(this);
}

void CZorvMainWnd::SetMousePage(MainWindowPage* page, MousePageHooks* hooks) {
  mousePage_ = page;
  mouse_.SetPage(hooks);
  if (page != nullptr) page->SetHost(this);
}

bool CZorvMainWnd::HasEveryPage() {
  for (const char16_t* root : {kb_set::kPageRoot, kb_led::kPageRoot, mouse_page::kPageRoot, macro_page::kTabs}) {
    if (m_pm.FindControl(root) == nullptr) {
      LogError("the skin has no control \"" + Utf16ToUtf8(root) + "\": a page's skin file is missing");
      return false;
    }
  }
  return true;
}

void CZorvMainWnd::OpenDevicePage(int entryIndex, std::u16string_view source) {
  const DeviceEntry* entry = entryIndex >= 0 ? choice_.Entry(static_cast<size_t>(entryIndex)) : nullptr;
  if (entry == nullptr) return;
  if (!PlainFolderName(entry->DevFolder)) {
    LogWarning("catalogue entry " + std::to_string(entryIndex) + ": the model folder \"" + entry->DevFolder +
               "\" is not a plain folder name; its page is not opened");
    return;
  }
  pageEntry_ = entryIndex;
  if (entry->DevType == kDevTypeMouse) {
    currentDeviceKind_ = kPageMouse;
    SetControlVisible(kb_set::kPageRoot, false);
    OpenMousePage(source, *entry);
    SetControlVisible(mouse_page::kPageRoot, true);
  } else if (entry->DevType == kDevTypeKeyboard) {
    currentDeviceKind_ = kPageKeyboard;
    SetControlVisible(mouse_page::kPageRoot, false);
    OpenKeyboardPage(source, *entry);
    if (keyboardPage_ != nullptr) keyboardPage_->RefreshShown();
  }
}

void CZorvMainWnd::OpenKeyboardPage(std::u16string_view /*source*/, const DeviceEntry& entry) {
  if (BuildKeyboardPage(entry)) return;
  keyboard_.Page().RefreshMacroBindings();
  keyboard_.Page().RefreshChangedKeyMarks();
}

bool CZorvMainWnd::BuildKeyboardPage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder =
      ResolveProgramPath(programFolder_, resourceRoot_ + "/KeyboardVesk/" + entry.DevFolder);
  if (!BuildsAnew(keyboardPage_, folder, currentKeyboardFolder_, skinChanged_.keyboard, skinFolder))
    return false;
  currentKeyboardFolder_ = loadedKeyboardFolder_ = folder;
  keyboard_.SetDataFolder(userFolders_.data / "res" / "KeyboardVesk" / entry.DevFolder);
  if (ownKeyboardPage_ != nullptr) ownKeyboardPage_->SetDeviceName(Utf8ToUtf16(entry.UITextName));
  if (keyboardPage_ != nullptr) keyboardPage_->LoadLayouts(skinFolder);
  LoadKindConfig(kDevTypeKeyboard);
  return true;
}

void CZorvMainWnd::OpenMousePage(std::u16string_view source, const DeviceEntry& entry) {
  // A page the other skin set has not built yet is built whatever the source.
  if ((source == u"ClickDevice" || skinChanged_.mouse) && BuildMousePage(entry)) return;
  mouse_.RefreshMouseMacroBindings();
  mouse_.Page().ShowMouseKeyTexts();
  if (mousePage_ != nullptr) mousePage_->RefreshShown();
}

bool CZorvMainWnd::BuildMousePage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder =
      ResolveProgramPath(programFolder_, resourceRoot_ + "/MouseVesk/" + entry.DevFolder);
  if (!BuildsAnew(mousePage_, folder, currentMouseFolder_, skinChanged_.mouse, skinFolder)) return false;
  currentMouseFolder_ = loadedMouseFolder_ = folder;
  mouse_.SetDevice(userFolders_.data / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
  if (mousePage_ != nullptr) mousePage_->LoadLayouts(skinFolder);
  LoadKindConfig(kDevTypeMouse);
  return true;
}

bool CZorvMainWnd::BuildsAnew(MainWindowPage* page, const std::u16string& folder,
                              const std::u16string& builtFolder, bool& skinChanged,
                              const std::filesystem::path& skinFolder) {
  const bool samePage = builtFolder != u"NULL" && folder == builtFolder;
  if (samePage && !skinChanged) return false;
  skinChanged = false;
  if (!samePage) return true;
  // The page of the same model in another skin set takes that set's places and pictures;
  // what it shows stays, and its configuration is not read again.
  if (page != nullptr) {
    page->LoadLayouts(skinFolder);
    page->RefreshLook();
  }
  return false;
}

void CZorvMainWnd::LoadPresentKinds() {
  // A present device's configuration is loaded even while the other kind's page shows: its
  // device keys and its applies work on it. Its page is built when it opens.
  const DeviceEntry* shown = choice_.CurrentEntry();
  const int shownType = shown != nullptr ? shown->DevType : 0;
  for (const int devType : {kDevTypeKeyboard, kDevTypeMouse}) {
    const int index = choice_.KindEntry(devType);
    if (index < 0 || shownType == devType) continue;
    const DeviceEntry& entry = *choice_.Entry(static_cast<size_t>(index));
    const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
    const bool mouse = devType == kDevTypeMouse;
    const std::u16string& built = mouse ? currentMouseFolder_ : currentKeyboardFolder_;
    std::u16string& loaded = mouse ? loadedMouseFolder_ : loadedKeyboardFolder_;
    if (!PlainFolderName(entry.DevFolder) || folder == built || folder == loaded) continue;
    loaded = folder;
    if (mouse) {
      mouse_.SetDevice(userFolders_.data / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
    } else {
      keyboard_.SetDataFolder(userFolders_.data / "res" / "KeyboardVesk" / entry.DevFolder);
    }
    LoadKindConfig(devType);
  }
}

}  // namespace zorv
