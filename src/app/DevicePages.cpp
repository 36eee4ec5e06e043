// The main window's "pages" part (see DevicePages.h): the pages the window shows, the page of
// the current device opened (and built from its model's skin folder the first time, or after
// a change of skin sets), the configuration of every present kind loaded, whichever page
// shows, the navigation between the device page and the macro tab, the router.

#include "app/DevicePages.h"

#include <optional>
#include <utility>

#include "device/catalogue/DeviceEntry.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "mouse/MouseController.h"
#include "mouse/MousePage.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/NamedControls.h"
#include "ui/SaveFailure.h"

namespace zorv {

DevicePages::DevicePages(Links links) : links_(std::move(links)) {}

DevicePages::~DevicePages() = default;

std::filesystem::path DevicePages::SkinFolder(const char* kindFolder, const std::string& modelFolder) const {
  return ResolveProgramPath(links_.programFolder, *links_.resourceRoot + kindFolder + modelFolder);
}

// ---- the pages ------------------------------------------------------------------------------------------

void DevicePages::MakeOwnPages() {
  MousePageLinks mousePageLinks;
  mousePageLinks.controller = links_.mouse;
  mousePageLinks.macroStore = links_.macroStore;
  mousePageLinks.pm = &Pm();
  mousePageLinks.window = [this] { return Window().GetHWND(); };
  mousePageLinks.programFolder = links_.userFolders.config;
  ownMousePage_ = std::make_unique<MousePage>(std::move(mousePageLinks));
  SetMousePage(ownMousePage_.get(), ownMousePage_.get());
  ownKeyboardPage_ = std::make_unique<KeyboardPage>(Pm(), *links_.keyboard, *links_.macroStore,
                                                    links_.userFolders.config);
  ownKeyboardPage_->SetDeviceOpenQuery([this] {
    const DeviceEntry* entry = Host().CatalogueEntry(Host().CurrentEntry());
    return Host().CurrentDeviceOpen() && entry != nullptr && entry->kind == DeviceKind::Keyboard;
  });
  SetKeyboardPage(ownKeyboardPage_.get(), ownKeyboardPage_.get());
  // Macro groups that a keyboard import brought in show in the macro tab at once.
  ownKeyboardPage_->ProfileMenu().SetReloadMacroTree([this] {
    if (MacroPage* page = OwnMacroPage(); page != nullptr && page->Initialised()) page->ReloadMacroTree();
  });
}

void DevicePages::ReleaseKeyboardPage() {
  SetKeyboardPage(nullptr, nullptr);
  ownKeyboardPage_.reset();
}

void DevicePages::SetKeyboardPage(MainWindowPage* page, KeyboardPageHooks* hooks) {
  keyboardPage_ = page;
  links_.keyboard->SetPage(hooks);
  if (page != nullptr) page->SetHost(links_.host);
}

void DevicePages::SetMousePage(MainWindowPage* page, MousePageHooks* hooks) {
  mousePage_ = page;
  links_.mouse->SetPage(hooks);
  if (page != nullptr) page->SetHost(links_.host);
}

void DevicePages::SetMacroPage(MainWindowPage* page) {
  macroPage_ = page;
  if (page != nullptr) page->SetHost(links_.host);
}

MacroPage* DevicePages::OwnMacroPage() const {
  return ownMacroPage_ != nullptr && macroPage_ == ownMacroPage_.get() ? ownMacroPage_.get() : nullptr;
}

bool DevicePages::HasEveryPage() {
  for (const char16_t* root : {kb_set::kRootControl, kb_led::kRootControl, mouse_page::kRootControl, macro_page::kTabs}) {
    if (!Pm().HasNamedControl(root)) {
      LogError("the skin has no control \"" + Utf16ToUtf8(root) + "\": a page's skin file is missing");
      return false;
    }
  }
  return true;
}

void DevicePages::BuildLaterPages() {
  if (!Pm().HasLaterParts()) return;
  Host().LaterControlsBuilt(Pm().BuildLaterParts());
  ShowLoadedMacros();
}

void DevicePages::TellNotSaved(const WriteResult& failed, HWND owner) {
  const WriteResultLine::Wording wording =
      zorv::TellNotSaved(owner != nullptr ? owner : Window().GetHWND(), failed, *links_.texts);
  MainWindowPage* page = currentPage_ == DevicePage::Mouse ? mousePage_ : keyboardPage_;
  if (page != nullptr) page->ShowNotSaved(wording);
}

void DevicePages::TakeTexts(const LanguageTexts& texts) {
  if (macroPage_ != nullptr) macroPage_->TakeTexts(texts);
  if (mousePage_ != nullptr) mousePage_->TakeTexts(texts);
  if (keyboardPage_ != nullptr) keyboardPage_->TakeTexts(texts);
}

// ---- notifications --------------------------------------------------------------------------------------

void DevicePages::OnNotify(TNotifyUI& msg) {
  if (msg.sSenderName == kb_set::kMacroRow) currentPage_ = DevicePage::Keyboard;
  MainNotifyRouter(msg);
}

void DevicePages::MainNotifyRouter(TNotifyUI& msg) {
  // What the user does reaches every page built.
  if (Pm().IsFirstPaintDone()) BuildLaterPages();
  auto* macroTab = ControlCast<COptionUI>(Pm().FindControl(main_wnd::kMacroTab));
  const CDuiString& name = msg.sSenderName;
  if (macroTab != nullptr && macroTab->IsSelected() && name != mouse_page::kProfileList &&
      name != mouse_page::kMoreButton) {
    if (macroPage_ != nullptr) macroPage_->OnPageNotify(msg);
    return;
  }
  if (msg.pSender == nullptr && msg.sSenderName.IsEmpty()) return;
  MainWindowPage* page = currentPage_ == DevicePage::Mouse ? mousePage_ : keyboardPage_;
  if (page != nullptr) page->OnPageNotify(msg);
}

// ---- the device pages -----------------------------------------------------------------------------------

void DevicePages::OpenDevicePage(int entryIndex, std::u16string_view source) {
  const DeviceEntry* entry = Host().CatalogueEntry(entryIndex);
  if (entry == nullptr) return;
  if (!PlainModelFolder(entry->DevFolder)) {
    LogWarning("catalogue entry " + std::to_string(entryIndex) + ": the model folder \"" + entry->DevFolder +
               "\" is not a plain folder name; its page is not opened");
    return;
  }
  pageEntry_ = entryIndex;
  if (entry->kind == DeviceKind::Mouse) {
    BuildLaterPages();
    currentPage_ = DevicePage::Mouse;
    SetControlVisible(Pm(), kb_set::kRootControl, false);
    OpenMousePage(source, *entry);
    SetControlVisible(Pm(), mouse_page::kRootControl, true);
  } else if (entry->kind == DeviceKind::Keyboard) {
    currentPage_ = DevicePage::Keyboard;
    SetControlVisible(Pm(), mouse_page::kRootControl, false);
    OpenKeyboardPage(source, *entry);
    if (keyboardPage_ != nullptr) keyboardPage_->RefreshShown();
  }
}

void DevicePages::OpenKeyboardPage(std::u16string_view /*source*/, const DeviceEntry& entry) {
  if (BuildKeyboardPage(entry)) return;
  // The keyboard may have taken its other slot by its own key while another page was in front.
  links_.keyboard->Page().SelectSlotUi(links_.keyboard->CurrentSlot());
  links_.keyboard->Page().RefreshMacroBindings();
  links_.keyboard->Page().RefreshChangedKeyMarks();
}

bool DevicePages::BuildKeyboardPage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder = SkinFolder("/KeyboardVesk/", entry.DevFolder);
  if (!BuildsAnew(keyboardPage_, folder, currentKeyboardFolder_, skinChanged_.keyboard, skinFolder))
    return false;
  currentKeyboardFolder_ = loadedKeyboardFolder_ = folder;
  links_.keyboard->SetDataFolder(links_.userFolders.data / "res" / "KeyboardVesk" / entry.DevFolder);
  if (ownKeyboardPage_ != nullptr) ownKeyboardPage_->SetDeviceName(Utf8ToUtf16(entry.UITextName));
  if (keyboardPage_ != nullptr) keyboardPage_->LoadLayouts(skinFolder);
  Host().LoadKindFiles(DeviceKind::Keyboard);
  return true;
}

void DevicePages::OpenMousePage(std::u16string_view source, const DeviceEntry& entry) {
  // A page the other skin set has not built yet is built whatever the source.
  if ((source == u"ClickDevice" || skinChanged_.mouse) && BuildMousePage(entry)) return;
  links_.mouse->RefreshMouseMacroBindings();
  // The mouse may have taken another profile or stage by its own keys while another page
  // was in front.
  links_.mouse->ShowModelOnPage();
  if (mousePage_ != nullptr) mousePage_->RefreshShown();
}

bool DevicePages::BuildMousePage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder = SkinFolder("/MouseVesk/", entry.DevFolder);
  if (!BuildsAnew(mousePage_, folder, currentMouseFolder_, skinChanged_.mouse, skinFolder)) return false;
  // A configuration loaded while another page was in front is what the mouse holds since
  // (its own keys changed it, not its files): the page shows it, the files are not read again.
  const bool held = loadedMouseFolder_ == folder && links_.mouse->LoadedOrLoading();
  currentMouseFolder_ = loadedMouseFolder_ = folder;
  if (!held) links_.mouse->SetDevice(links_.userFolders.data / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
  if (mousePage_ != nullptr) mousePage_->LoadLayouts(skinFolder);
  if (held) {
    links_.mouse->RefreshMouseMacroBindings();
    links_.mouse->ShowModelOnPage();
    if (mousePage_ != nullptr) mousePage_->RefreshShown();
  } else {
    Host().LoadKindFiles(DeviceKind::Mouse);
  }
  return true;
}

bool DevicePages::BuildsAnew(MainWindowPage* page, const std::u16string& folder, const std::u16string& builtFolder,
                             bool& skinChanged, const std::filesystem::path& skinFolder) {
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

void DevicePages::LoadPresentKinds() {
  // A present device's configuration is loaded even while the other kind's page shows: its
  // device keys and its applies work on it. Its page is built when it opens.
  const DeviceEntry* shown = Host().CatalogueEntry(Host().CurrentEntry());
  const DeviceKind shownKind = shown != nullptr ? shown->kind : DeviceKind::None;
  for (const DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse}) {
    const int index = Host().PresentEntryOf(kind);
    if (index < 0 || shownKind == kind) continue;
    const DeviceEntry& entry = *Host().CatalogueEntry(index);
    const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
    const bool mouse = kind == DeviceKind::Mouse;
    const std::u16string& built = mouse ? currentMouseFolder_ : currentKeyboardFolder_;
    std::u16string& loaded = mouse ? loadedMouseFolder_ : loadedKeyboardFolder_;
    if (!PlainModelFolder(entry.DevFolder) || folder == built || folder == loaded) continue;
    loaded = folder;
    if (mouse) {
      // The mouse page shows what the load brings.
      BuildLaterPages();
      links_.mouse->SetDevice(links_.userFolders.data / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
    } else {
      links_.keyboard->SetDataFolder(links_.userFolders.data / "res" / "KeyboardVesk" / entry.DevFolder);
    }
    Host().LoadKindFiles(kind);
  }
}

void DevicePages::FollowCurrentDevice() {
  LoadPresentKinds();
  const int current = Host().CurrentEntry();
  if (current != pageEntry_ && currentPage_ != DevicePage::Macro) OpenDevicePage(current, u"ClickDevice");
}

void DevicePages::ShowCurrentDevicePage() {
  if (currentPage_ == DevicePage::Macro) {
    // Back from the macro tab to the device's page.
    if (auto* kb = ControlCast<COptionUI>(Pm().FindControl(main_wnd::kDeviceTab))) kb->Selected(true, true);
    if (auto* tab = ControlCast<CTabLayoutUI>(Pm().FindControl(main_wnd::kMainTabs))) tab->SelectItem(0);
    OnDevicePageClick();
  } else {
    OpenDevicePage(Host().CurrentEntry(), u"ClickDevice");
  }
}

void DevicePages::ShowConnection(DeviceKind shown, PageConnection connection) {
  for (const auto& [page, kind] : {std::pair{mousePage_, DeviceKind::Mouse}, std::pair{keyboardPage_, DeviceKind::Keyboard}}) {
    connection.inFront = shown == kind;
    if (page != nullptr) page->ShowConnection(connection);
  }
}

void DevicePages::RefreshShownKeyboardPage() {
  if (keyboardPage_ != nullptr && currentPage_ == DevicePage::Keyboard) keyboardPage_->RefreshShown();
}

// ---- navigation between the device page and the macro tab ----------------------------------------------

void DevicePages::OnMacroTabClick(const CDuiString& sender) {
  BuildLaterPages();
  if (sender == main_wnd::kMacroTabHover) {
    OpenMacroCreation([this](const char16_t* control) { return Pm().FindControl(control); });
  }
  SetControlVisible(Pm(), main_wnd::kMacroTabHover, false);
  SetControlVisible(Pm(), main_wnd::kMacroTab, false);
  SetControlVisible(Pm(), main_wnd::kBackToDevice, true);
  currentPage_ = DevicePage::Macro;
  lastNavButton_ = sender.str();
}

void DevicePages::OnDevicePageClick() {
  lastNavButton_ = main_wnd::kBackToDevice;
  currentPage_ = DevicePage::Keyboard;
  Host().RouteKindHandles();
  // A page that the macro tab hid is refreshed; the current device changed meanwhile: its
  // page is opened.
  const int current = Host().CurrentEntry();
  OpenDevicePage(current, pageEntry_ == current ? u"ClickOption" : u"ClickDevice");
  SetControlVisible(Pm(), main_wnd::kMacroTab, true);
  SetControlVisible(Pm(), main_wnd::kBackToDevice, false);
  if (auto* anima = ControlCast<CTabLayoutUI>(Pm().FindControl(kb_page::kKeyPageAnimation));
      anima != nullptr && anima->GetCurSel() == 1) {
    anima->SelectItem(0);
    SetControlVisible(Pm(), kb_page::kBlankCover, true);
  }
}

// ---- the skin sets --------------------------------------------------------------------------------------

void DevicePages::ReloadSkinSet() {
  BuildLaterPages();
  skinChanged_ = {.keyboard = true, .mouse = true};
  MainWindowPage* page = currentPage_ == DevicePage::Keyboard ? keyboardPage_ : mousePage_;
  std::optional<RefreshMute::Hold> muted;
  if (page != nullptr) muted.emplace(page->Mute());
  // Every control of the window, and every row made from a template, takes the other set's
  // colours and pictures only: texts, selections, shown parts and places stay as they are.
  // The pictures are read anew.
  CDialogBuilder::ApplySkinLook(Window().GetSkinFile(), Pm());
  if (MacroPage* macros = OwnMacroPage()) macros->TakeSkinLook();
  CPaintManagerUI::ReloadSkin();
  Host().SkinSetLoaded();
  // The device page shown takes the set's layouts now, in the state it is in; another page
  // (and the page under the macro tab) when it opens.
  if (const DeviceEntry* entry = Host().CatalogueEntry(pageEntry_);
      entry != nullptr && currentPage_ != DevicePage::Macro) {
    if (entry->kind == DeviceKind::Mouse) {
      BuildMousePage(*entry);
    } else if (entry->kind == DeviceKind::Keyboard) {
      BuildKeyboardPage(*entry);
    }
  }
  muted.reset();
  Pm().Invalidate();
  RebuildMacroPage();
}

}  // namespace zorv
