#include "keyboard/KeyboardProfileMenu.h"

#include <nlohmann/json.hpp>

#include "keyboard/KeyboardImport.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/LanguageTexts.h"
#include "ui/MenuClickNote.h"
#include "ui/MsgWnd.h"
#include "ui/ReplaceQuestion.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

constexpr const char16_t* kMoreButton = u"btn_KB_More";
constexpr const char16_t* kMenuSkin = u"KB_exmenu.xml";

CDuiString TextOr(const std::string& text, std::string_view fallback) {
  return CDuiString::FromUtf8(text.empty() ? fallback : std::string_view(text));
}

FileDialogRequest ExchangeDialog(FileDialogRequest::Kind kind, const std::u16string& filesText) {
  FileDialogRequest request;
  request.kind = kind;
  request.filterText = Utf16ToUtf8(filesText);
  request.pattern = std::string(kKeyboardExchangePattern);
  request.defaultExtension = std::string(kKeyboardExchangeDefaultExtension);
  return request;
}

}  // namespace

KeyboardProfileMenu::KeyboardProfileMenu(CPaintManagerUI& pm, KeyboardController& controller,
                                         KeyboardPageHooks& page, std::filesystem::path programFolder)
    : pm_(pm), controller_(controller), page_(page), programFolder_(std::move(programFolder)) {}

KeyboardProfileMenu::~KeyboardProfileMenu() = default;

void KeyboardProfileMenu::TakeTexts(const LanguageTexts& texts) {
  // The menu's items take their texts by their keys; the error box's texts are the
  // controller's message texts, which the main window renews with every language.
  macroTexts_ = texts.macro;
  filesText_ = texts.messages.Text(u"FilesKeyboard", u"Keyboard settings");
  messageTexts_ = texts.messages;
  keyNames_ = texts.keyNames;
}

std::u16string KeyboardProfileMenu::SlotProfileName(int slot) const {
  const auto names = controller_.SlotProfileNames();
  if (slot >= 0 && static_cast<size_t>(slot) < names.size() && names[static_cast<size_t>(slot)])
    return Utf8ToUtf16(*names[static_cast<size_t>(slot)]);
  return Utf8ToUtf16(ProfileNumberText(keyNames_, slot + 1));
}

bool KeyboardProfileMenu::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.sSenderName == kMoreButton) {
    OpenMenu(msg.pSender);
    return true;
  }
  if (const CDuiString* menuItem = MenuClickItem(msg)) {
    const CDuiString& item = *menuItem;
    if (item != kImportItem && item != kExportItem && item != kExportCurrentItem && item != kResetItem)
      return false;
    OnProfileMenuCommand(item.str());
    return true;
  }
  return false;
}

void KeyboardProfileMenu::OpenMenu(CControlUI* button) {
  if (button == nullptr) return;
  menu_ = std::make_unique<CMenuWnd>();
  if (!menu_->Load(kMenuSkin, &pm_)) {
    LogError("keyboard page: the menu " + CDuiString(kMenuSkin).ToUtf8() + " cannot be read");
    menu_.reset();
    return;
  }
  // Above the button: its top-left corner is the menu's bottom-left corner.
  const RECT rc = button->GetPos();
  POINT pt{rc.left, rc.top};
  if (CWindowWnd* window = CWindowWnd::FromHandle(pm_.GetPaintWindow())) pt = window->ClientToScreen(pt);
  pt.y -= menu_->GetSize().cy;
  menu_->Show(pt);
}

KeyboardMenuResult KeyboardProfileMenu::OnProfileMenuCommand(std::u16string_view item) {
  if (item == kImportItem) return Import();
  if (item == kExportItem) return Export(true);
  if (item == kExportCurrentItem) return Export(false);
  if (item == kResetItem) {
    if (!AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardProfileReset,
                            {SlotProfileName(controller_.CurrentSlot())})) {
      return {.status = KeyboardMenuResult::Status::Cancelled};
    }
    return RunIdle([this] { return Reset(); });
  }
  return {};
}

KeyboardMenuResult KeyboardProfileMenu::RunIdle(std::function<KeyboardMenuResult()> command) {
  // Runs at once, or when the running apply has ended (the box tells the user then).
  auto outcome = std::make_shared<KeyboardMenuResult>();
  outcome->status = KeyboardMenuResult::Status::Waiting;
  controller_.RunWhenIdle([alive = std::weak_ptr<int>(alive_), outcome, command = std::move(command)] {
    if (alive.expired()) return;
    *outcome = command();
  });
  return *outcome;
}

void KeyboardProfileMenu::ShowImportError() {
  const KeyboardMessageTexts& texts = controller_.Texts();
  ShowMessageModeless(pm_.GetPaintWindow(), TextOr(texts.error, "Error"),
                      TextOr(texts.importErr, "The file could not be imported."),
                      TextOr(texts.messageOk, "OK"), BoxIcon::Error);
}

KeyboardMenuResult KeyboardProfileMenu::Import() {
  KeyboardMenuResult result;
  const std::filesystem::path file =
      ShowFileDialog(pm_.GetPaintWindow(), ExchangeDialog(FileDialogRequest::Kind::Open, filesText_));
  if (file.empty()) {
    result.status = KeyboardMenuResult::Status::Cancelled;
    return result;
  }
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    // The chosen file went away or cannot be read: the user is told it was not imported.
    LogWarning("keyboard import: " + file.string() + " cannot be read");
    ShowImportError();
    result.status = KeyboardMenuResult::Status::Refused;
    result.error = file.string() + " cannot be read";
    return result;
  }
  nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (document.is_discarded() || !IsKeyboardExchangeDocument(document)) {
    LogWarning("keyboard import: " + file.string() + " is not a keyboard exchange file");
    ShowImportError();
    result.status = KeyboardMenuResult::Status::Refused;
    result.error = "not a keyboard exchange file";
    return result;
  }
  // A file that would be refused is refused before any question.
  if (const KeyboardImportResult checked =
          CheckKeyboardExchange(controller_.Model(), document, controller_.CurrentSlot());
      !checked.ok()) {
    return Refused(checked);
  }
  // The file's form tells which slots it replaces: one profile goes into the current slot.
  const bool single = IsSingleProfileDocument(document);
  const std::u16string shownFile = Utf8ToUtf16(file.filename().string());
  const bool confirmed =
      single ? AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardImportOne,
                                  {shownFile, SlotProfileName(controller_.CurrentSlot())})
             : AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardImportBoth,
                                  {shownFile, SlotProfileName(0), SlotProfileName(1)});
  if (!confirmed) {
    result.status = KeyboardMenuResult::Status::Cancelled;
    return result;
  }
  return RunIdle([this, document = std::move(document)] { return ImportDocument(document); });
}

KeyboardMenuResult KeyboardProfileMenu::Refused(const KeyboardImportResult& imported) {
  KeyboardMenuResult result;
  result.error = imported.error;
  if (imported.status == KeyboardImportResult::Status::NotLoaded) {
    result.status = KeyboardMenuResult::Status::NotLoaded;
    return result;
  }
  if (imported.status == KeyboardImportResult::Status::TooLong) {
    ShowMacroExceedsBox(pm_.GetPaintWindow(), macroTexts_, imported.macroName, MacroExceedsIn::File);
  } else {
    ShowImportError();
  }
  result.status = KeyboardMenuResult::Status::Refused;
  return result;
}

KeyboardMenuResult KeyboardProfileMenu::ImportDocument(const nlohmann::json& document) {
  KeyboardMenuResult result;
  KeyboardConfigModel& model = controller_.Model();
  const KeyboardImportResult imported = ImportKeyboardExchange(model, document, controller_.CurrentSlot());
  if (!imported.ok()) return Refused(imported);
  page_.ShowApplyProgress(true, true);
  result.error = StoreSlots(imported.slots);
  if (reloadMacroTree_) reloadMacroTree_();
  Reload();
  controller_.StartApply(true, {.imported = true});
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

KeyboardMenuResult KeyboardProfileMenu::Export(bool allProfiles) {
  KeyboardMenuResult result;
  const std::filesystem::path file =
      ShowFileDialog(pm_.GetPaintWindow(), ExchangeDialog(FileDialogRequest::Kind::Save, filesText_));
  if (file.empty()) {
    result.status = KeyboardMenuResult::Status::Cancelled;
    return result;
  }
  const KeyboardConfigModel& model = controller_.Model();
  const WriteResult written = allProfiles ? model.WriteExportAllFile(file) : model.WriteExportCurFile(file);
  if (!written) {
    LogError("keyboard export: " + written.error);
    ShowMessageModeless(pm_.GetPaintWindow(), TextOr(controller_.Texts().error, "Error"),
                        CDuiString::FromUtf8(written.error), TextOr(controller_.Texts().messageOk, "OK"),
                        BoxIcon::Error);
    result.status = KeyboardMenuResult::Status::WriteFailed;
    result.error = written.error;
    return result;
  }
  page_.ShowExported(file);
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

KeyboardMenuResult KeyboardProfileMenu::Reset() {
  KeyboardMenuResult result;
  KeyboardConfigModel& model = controller_.Model();
  const int s = controller_.CurrentSlot();
  if (!model.HasSlot(s) || static_cast<size_t>(s) >= model.defaultMaps.size()) {
    result.status = KeyboardMenuResult::Status::NotLoaded;
    return result;
  }
  // The slot's profile as the user had it is kept beside it before the factory settings
  // replace it.
  if (const int n = controller_.Profiles().SlotProfile(s); n >= 0) {
    if (const BackupResult kept = BackUpFile(controller_.Profiles().ProfileFile(n)); !kept) {
      LogError("keyboard reset: " + kept.error + "; the slot is not reset");
      result.status = KeyboardMenuResult::Status::Refused;
      result.error = kept.error;
      return result;
    }
  }
  model.slotMaps[static_cast<size_t>(s)] = model.defaultMaps[static_cast<size_t>(s)];
  model.slotLedSets[static_cast<size_t>(s)] = model.defaultLedSets[static_cast<size_t>(s)];
  result.error = StoreSlots({s});
  Reload();
  // A profile's reset is its keys and lighting: the sleep and power-down times the keyboard
  // shares with the mouse stay as the user set them.
  controller_.StartApply(true, {.imported = true});
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

std::string KeyboardProfileMenu::StoreSlots(const std::vector<int>& slots) {
  KeyboardProfiles& profiles = controller_.Profiles();
  const KeyboardConfigModel& model = controller_.Model();
  std::string problems;
  for (int s : slots) {
    const int n = profiles.SlotProfile(s);
    const WriteResult written =
        n < 0 ? WriteResult{false, "slot " + std::to_string(s) + " holds no profile; its content is not kept"}
              : WriteFileAtomic(profiles.ProfileFile(n), KeyboardConfigModel::ProfileText(
                                                             model.slotMaps[static_cast<size_t>(s)],
                                                             model.slotLedSets[static_cast<size_t>(s)], s));
    if (!written) {
      LogError("keyboard: " + written.error);
      problems += (problems.empty() ? "" : "; ") + written.error;
    }
  }
  return problems;
}

void KeyboardProfileMenu::Reload() {
  controller_.LoadProfiles();
  page_.UpdateMacroUsage();
  if (CMacroStore* store = controller_.Model().macroStore) store->RebuildMacroDocument();
  // The main window saves the macro file before this returns.
  SendMessage(pm_.GetPaintWindow(), msg::WM_MACRO_CHANGED, msg::kSideKeyboard, 0);
  if (!controller_.Profiles().StoreNewStamps({0, 1, 2, 3}))
    LogError("keyboard: the new configuration stamps could not be written to the feature file");
}

}  // namespace zorv
