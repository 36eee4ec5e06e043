// The pages part's macro tab: the macro page the window makes (unless a test gives another),
// its recording, the selected macro shown again when a page changes bindings, and the
// keyboard written again after a committed edit of a bound macro.

#include "app/DevicePages.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "skin/FileDialog.h"
#include "ui/LanguageTexts.h"

namespace zorv {

void DevicePages::InitMacroPage() {
  CMacroStore& store = *links_.macroStore;
  KeyboardController& keyboard = *links_.keyboard;
  // A deleted macro gives its place in the keyboard's macro memory back.
  store.SetReleaseHandler([&keyboard](const std::string& grpGuid, const std::string& macGuid) {
    keyboard.Model().ReleaseMacroMemorySlot(grpGuid, macGuid);
  });
  store.SetBindingsSaved([this] { ShowSavedBindings(); });
  if (macroPage_ == nullptr) {
    MacroPage::Links links;
    links.store = &store;
    links.markBoundMacroChanged = [this] { boundMacroChanged_ = true; };
    const auto dialog = [this](bool save) {
      FileDialogRequest request;
      request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
      request.filterText = Utf16ToUtf8(links_.texts->messages.Text(u"FilesMacro", u"Macro group"));
      request.pattern = std::string(kMacroExchangePattern);
      request.defaultExtension = std::string(kMacroExchangeDefaultExtension);
      return ShowFileDialog(Window().GetHWND(), request);
    };
    // A keyboard slot's bindings show the name of the profile the slot holds.
    links.configName = [&keyboard](const std::string& config) {
      const int slot = SlotOfBindingConfig(config);
      const auto names = keyboard.SlotProfileNames();
      return slot >= 0 && static_cast<size_t>(slot) < names.size() && names[static_cast<size_t>(slot)]
                 ? *names[static_cast<size_t>(slot)]
                 : std::string();
    };
    links.chooseImportFile = [dialog] { return dialog(false); };
    links.chooseExportFile = [dialog](const std::u16string& /*groupName*/) { return dialog(true); };
    ownMacroPage_ = std::make_unique<MacroPage>(std::move(links));
    ownMacroPage_->TakeTexts(*links_.texts);
    SetMacroPage(ownMacroPage_.get());
  }
  // The keyboard's load needs the macros: the file is loaded now, the macro tab shows it once
  // its controls are built (they may be built after the window's first paint).
  const MacroLoadResult loaded = store.LoadMacroConfig();
  if (OwnMacroPage() != nullptr) {
    macroLoad_ = loaded;
    ShowLoadedMacros();
    return;
  }
  // Another page stands in for the macro page.
  if (!loaded.ok()) LogWarning("macros: " + loaded.message);
}

void DevicePages::ShowLoadedMacros() {
  MacroPage* page = OwnMacroPage();
  if (!macroLoad_ || page == nullptr || Pm().FindControl(macro_page::kTabs) == nullptr) return;
  const MacroLoadResult loaded = std::move(*macroLoad_);
  macroLoad_.reset();
  page->SetResourceFolder(ResolveProgramPath(links_.programFolder, *links_.resourceRoot));
  page->InitMacroPage(Pm(), Window(), loaded);
}

void DevicePages::RebuildMacroPage() {
  if (MacroPage* page = OwnMacroPage(); page != nullptr && page->Initialised()) {
    page->SetResourceFolder(ResolveProgramPath(links_.programFolder, *links_.resourceRoot));
    page->LoadMacroPageLayout();
  }
}

bool DevicePages::MacroRecording() const {
  const MacroPage* page = OwnMacroPage();
  return page != nullptr && page->IsRecording();
}

void DevicePages::StopRecording() {
  if (MacroPage* page = OwnMacroPage()) page->StopRecording(false);
}

void DevicePages::CancelRecording() {
  if (MacroPage* page = OwnMacroPage()) page->CancelRecording();
}

void DevicePages::OnRecordingKey(UINT msg, LPARAM lParam) {
  if (MacroPage* page = OwnMacroPage()) page->OnRecordingKey(static_cast<int>(msg), static_cast<int>(lParam));
}

void DevicePages::KeyboardLayoutChanged() {
  if (MacroPage* page = OwnMacroPage(); page != nullptr && !page->IsRecording() && page->SelectedMacro() >= 0)
    page->RefreshActionList();
}

void DevicePages::ShowSavedBindings() {
  // The keyboard or the mouse changed bindings: the selected macro shows them.
  MacroPage* page = OwnMacroPage();
  if (page != nullptr && page->SelectedGroup() >= 0 && page->SelectedMacro() >= 0 &&
      links_.macroStore->SelectMacro(page->SelectedGroup(), page->SelectedMacro())) {
    page->ShowBindings();  // bindings change no action: the rows stay
  }
}

void DevicePages::OnLeftButtonDown(const CDuiString& name, POINT pt) {
  auto* macroTab = ControlCast<COptionUI>(Pm().FindControl(main_wnd::kMacroTab));
  CControlUI* tree = Pm().FindControl(macro_page::kTree);
  CControlUI* list = Pm().FindControl(macro_page::kActionList);
  if (macroTab == nullptr || !macroTab->IsSelected() || tree == nullptr || list == nullptr) return;
  if (name == macro_page::kRepeatCountEdit) boundMacroChanged_ = true;
  static constexpr const char16_t* kEditorControls[] = {
      macro_page::kRepeatCountEdit, macro_page::kRecordButton,   macro_page::kInsertButton,
      macro_page::kDeleteButton,    macro_page::kAddGroupButton, macro_page::kAddMacroButton};
  bool editor = false;
  for (const char16_t* n : kEditorControls) editor = editor || name == n;
  for (const CDuiString& n : LoopOptionControls()) editor = editor || name == n;
  if (boundMacroChanged_ && !tree->GetClientPos().Contains(pt) && !list->GetClientPos().Contains(pt) && !editor) {
    links_.keyboard->SetMacroEditApply();
    links_.keyboard->Page().RefreshMacroBindings();
    OnMacroEditCommit();
  }
}

void DevicePages::OnMacroEditCommit() {
  links_.keyboard->StartApply(true, {.macrosChanged = true});
  boundMacroChanged_ = false;
}

}  // namespace zorv
