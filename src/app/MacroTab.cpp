// The macro tab: the macro page the window makes (unless a test gives another), its
// recording, the macro file saved when a page changes bindings, and the keyboard written
// again after a committed edit of a bound macro.

#include "app/MainWindow.h"
#include "keyboard/KeyboardPage.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "skin/FileDialog.h"

namespace zorv {

MacroPage* CZorvMainWnd::OwnMacroPage() const {
  return ownMacroPage_ != nullptr && macroPage_ == ownMacroPage_.get() ? ownMacroPage_.get() : nullptr;
}

void CZorvMainWnd::SetMacroPage(MainWindowPage* page) {
  macroPage_ = page;
  if (page != nullptr) page->SetHost(this);
}

void CZorvMainWnd::InitMacroPage() {
  // A deleted macro gives its place in the keyboard's macro memory back.
  macroStore_.SetReleaseHandler([this](const std::string& grpGuid, const std::string& macGuid) {
    keyboard_.Model().ReleaseMacroMemorySlot(grpGuid, macGuid);
  });
  macroStore_.SetBindingsSaved([this] { ShowSavedBindings(); });
  if (macroPage_ == nullptr) {
    MacroPage::Links links;
    links.store = &macroStore_;
    links.markBoundMacroChanged = [this] { boundMacroChanged_ = true; };
    const auto dialog = [this](bool save) {
      FileDialogRequest request;
      request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
      request.filterText = Utf16ToUtf8(texts_.messages.Text(u"FilesMacro", u"Macro group"));
      request.pattern = std::string(kMacroExchangePattern);
      request.defaultExtension = std::string(kMacroExchangeDefaultExtension);
      return ShowFileDialog(GetHWND(), request);
    };
    // A keyboard slot's bindings show the name of the profile the slot holds.
    links.configName = [this](const std::string& config) {
      const int slot = SlotOfBindingConfig(config);
      const auto names = keyboard_.SlotProfileNames();
      return slot >= 0 && static_cast<size_t>(slot) < names.size() && names[static_cast<size_t>(slot)]
                 ? *names[static_cast<size_t>(slot)]
                 : std::string();
    };
    links.chooseImportFile = [dialog] { return dialog(false); };
    links.chooseExportFile = [dialog](const std::u16string& /*groupName*/) { return dialog(true); };
    ownMacroPage_ = std::make_unique<MacroPage>(std::move(links));
    ownMacroPage_->TakeTexts(texts_);
    SetMacroPage(ownMacroPage_.get());
  }
  if (MacroPage* page = OwnMacroPage()) {
    page->SetResourceFolder(ResolveProgramPath(programFolder_, resourceRoot_));
    page->InitMacroPage(m_pm, *this);
    return;
  }
  // Another page stands in for the macro page: the main window loads the macro file the
  // keyboard needs.
  const MacroLoadResult loaded = macroStore_.LoadMacroConfig();
  if (!loaded.ok()) LogWarning("macros: " + loaded.message);
}

void CZorvMainWnd::RebuildMacroPage() {
  if (MacroPage* page = OwnMacroPage(); page != nullptr && page->Initialised()) {
    page->SetResourceFolder(ResolveProgramPath(programFolder_, resourceRoot_));
    page->LoadMacroPageLayout();
  }
}

bool CZorvMainWnd::MacroRecording() const {
  const MacroPage* page = OwnMacroPage();
  return page != nullptr && page->IsRecording();
}

void CZorvMainWnd::StopRecording() {
  if (MacroPage* page = OwnMacroPage()) page->StopRecording(false);
}

void CZorvMainWnd::CancelRecording() {
  if (MacroPage* page = OwnMacroPage()) page->CancelRecording();
}

void CZorvMainWnd::OnRecordingKey(UINT msg, WPARAM /*wParam*/, LPARAM lParam) {
  if (MacroPage* page = OwnMacroPage()) page->OnRecordingKey(static_cast<int>(msg), static_cast<int>(lParam));
}

void CZorvMainWnd::ShowSavedBindings() {
  // The keyboard or the mouse changed bindings: the selected macro shows them.
  MacroPage* page = OwnMacroPage();
  if (page != nullptr && page->SelectedGroup() >= 0 && page->SelectedMacro() >= 0 &&
      macroStore_.SelectMacro(page->SelectedGroup(), page->SelectedMacro())) {
    page->RefreshActionList();
  }
}

void CZorvMainWnd::OnMacroEditCommit() {
  keyboard_.StartApply(true, {.macrosChanged = true});
  boundMacroChanged_ = false;
}

}  // namespace zorv
