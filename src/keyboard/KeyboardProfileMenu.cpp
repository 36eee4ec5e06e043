/*
 * Carries out the commands of the keyboard's "more" menu: importing and exporting profiles, and
 * putting a slot back to its defaults. A click opens the menu, the picked item goes through
 * RunCommand, and Tell shows a box where the result calls for one. Import and reset ask first and
 * then go through RunIdle, so they change nothing while an apply is running; export only reads the
 * model and writes at once. Both changing commands alter the model in memory, then write their
 * files as one FileChange. If that succeeds the profiles are reloaded and an apply starts; if it
 * fails the change is taken back in memory too.
 */
#include "keyboard/KeyboardProfileMenu.h"

#include <nlohmann/json.hpp>

#include "keyboard/KeyboardImport.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/FileChange.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"
#include "ui/SaveFailure.h"
#include "ui/ReplaceQuestion.h"

namespace zorv {
namespace {

constexpr const char16_t* kMoreButton = u"btn_KB_More";
constexpr const char16_t* kMenuSkin = u"KB_exmenu.xml";

// Opening and saving share one pattern and default extension, so a file saved by an export is
// listed again when importing. The filter text is converted because the request takes UTF-8 while
// the language texts are UTF-16.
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
  // The menu's items take their texts by their keys.
  macroTexts_ = texts.macro;
  texts_ = texts;
  filesText_ = texts.messages.Text(u"FilesKeyboard", u"Keyboard settings");
  messageTexts_ = texts.messages;
  keyNames_ = texts.keyNames;
}

// The name a question shows for a slot. An index out of range, or a slot without a name, falls
// back to the numbered text, which counts from one: slot 0 asks for number 1.
std::u16string KeyboardProfileMenu::SlotProfileName(int slot) const {
  const auto names = controller_.SlotProfileNames();
  if (slot >= 0 && static_cast<size_t>(slot) < names.size() && names[static_cast<size_t>(slot)])
    return Utf8ToUtf16(*names[static_cast<size_t>(slot)]);
  return Utf8ToUtf16(ProfileNumberText(keyNames_, slot + 1));
}

// True means the message was the menu button's click and has been dealt with; any other message is
// left to the caller.
bool KeyboardProfileMenu::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.sSenderName == kMoreButton) {
    OpenMenu(msg.pSender);
    return true;
  }
  return false;
}

void KeyboardProfileMenu::OpenMenu(CControlUI* button) {
  if (button == nullptr) return;
  // The menu is kept in a member because it stays open after this call returns. Assigning a new
  // one destroys the menu of an earlier click.
  menu_ = std::make_unique<CMenuWnd>();
  if (!menu_->Load(kMenuSkin, &pm_, [this](const MenuCmd& item) { OnProfileMenuCommand(item.name.str()); })) {
    LogError("keyboard page: the menu " + CDuiString(kMenuSkin).ToUtf8() + " cannot be read");
    menu_.reset();
    return;
  }
  // Above the button: its top-left corner is the menu's bottom-left corner.
  const RECT rc = button->GetPos();
  // The button's position is in window coordinates, while the popup is placed on the screen, hence
  // the conversion. Moving up by the menu's height puts its bottom edge on the button's top: with
  // the button at screen y 600 and a menu 180 high, the menu starts at 420.
  POINT pt{rc.left, rc.top};
  if (CWindowWnd* window = CWindowWnd::FromHandle(pm_.GetPaintWindow())) pt = window->ClientToScreen(pt);
  pt.y -= menu_->GetSize().cy;
  menu_->Show(pt);
}

// Each result is told here once. A command that has to wait comes back as Waiting, for which Tell
// shows nothing; RunIdle tells the real result later.
KeyboardMenuResult KeyboardProfileMenu::OnProfileMenuCommand(std::u16string_view item) {
  const KeyboardMenuResult result = RunCommand(item);
  Tell(result);
  return result;
}

// An item that matches none of the names gives a default result and changes nothing.
KeyboardMenuResult KeyboardProfileMenu::RunCommand(std::u16string_view item) {
  if (item == kImportItem) return Import();
  if (item == kExportItem) return Export(true);
  if (item == kExportCurrentItem) return Export(false);
  if (item == kResetItem) {
    // The slot the question names is the one reset, also when the keyboard takes its other
    // slot while the question is open or the reset waits for a running apply.
    const int slot = controller_.CurrentSlot();
    if (!AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardProfileReset,
                            {SlotProfileName(slot)})) {
      return {.status = KeyboardMenuResult::Status::Cancelled, .command = KeyboardMenuResult::Command::Reset};
    }
    return RunIdle([this, slot] { return Reset(slot); });
  }
  return {};
}

// The outcome and the flag are shared pointers because the callback may run after this function
// has returned. When the controller is idle, the callback runs inside RunWhenIdle with the flag
// still false, so it stays silent and the finished outcome is returned for the caller to tell.
// When it is busy, Waiting is returned, the flag is already true when the callback comes, and the
// callback tells the outcome itself.
KeyboardMenuResult KeyboardProfileMenu::RunIdle(std::function<KeyboardMenuResult()> command) {
  // Runs at once, or when the running apply has ended (the box tells the user then).
  auto outcome = std::make_shared<KeyboardMenuResult>();
  // Set before the call, since a command that runs at once overwrites it; set afterwards it would
  // hide the real result.
  outcome->status = KeyboardMenuResult::Status::Waiting;
  auto waited = std::make_shared<bool>(false);
  controller_.RunWhenIdle(
      [this, alive = std::weak_ptr<int>(alive_), outcome, waited, command = std::move(command)] {
        // The weak pointer expires with this object. The command is then dropped, as running it
        // would use a destroyed menu.
        if (alive.expired()) return;
        *outcome = command();
        if (*waited) Tell(*outcome);
      });
  *waited = true;
  return *outcome;
}

// Only a refusal or a failed write opens a box. Done, Cancelled, Waiting and NotLoaded pass in
// silence.
void KeyboardProfileMenu::Tell(const KeyboardMenuResult& result) {
  using Status = KeyboardMenuResult::Status;
  if (result.status == Status::Refused) {
    if (result.refusal == KeyboardMenuResult::Refusal::MacroTooLong) {
      ShowMacroExceedsBox(pm_.GetPaintWindow(), macroTexts_, result.macroName, MacroExceedsIn::File);
    } else {
      ShowImportError();
    }
    return;
  }
  if (result.status != Status::WriteFailed || !result.notSaved) return;
  // A failed export concerns only the file the user chose, and no setting has changed, so the
  // write's own error text is shown instead of the wording for unsaved settings.
  if (result.command == KeyboardMenuResult::Command::Export) {
    const TextTable& t = texts_.keyboard;
    ShowMessageModeless(pm_.GetPaintWindow(), CDuiString(t.TextOr(u"Error", u"Error")),
                        CDuiString::FromUtf8(result.notSaved->error), CDuiString(t.TextOr(u"MessageOK", u"OK")),
                        BoxIcon::Error);
    return;
  }
  ShowSaveFailure(pm_.GetPaintWindow(),
                  result.command == KeyboardMenuResult::Command::Import ? SaveFailureKind::ImportUndone
                                                                         : SaveFailureKind::File,
                  *result.notSaved, texts_);
}

// One wording serves an unreadable file, a file of another kind and one that does not fit this
// keyboard. The box is modeless, so the caller goes on without waiting for it to be closed.
void KeyboardProfileMenu::ShowImportError() {
  const TextTable& t = texts_.keyboard;
  ShowMessageModeless(pm_.GetPaintWindow(), CDuiString(t.TextOr(u"Error", u"Error")),
                      CDuiString(t.TextOr(u"ImportErr", u"The file could not be imported.")),
                      CDuiString(t.TextOr(u"MessageOK", u"OK")), BoxIcon::Error);
}

// Changes nothing itself: it reads, parses and checks the file, asks the user, and only then hands
// the document to ImportDocument. Each early return therefore leaves the model and the files
// untouched.
KeyboardMenuResult KeyboardProfileMenu::Import() {
  KeyboardMenuResult result{.command = KeyboardMenuResult::Command::Import};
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
    result.status = KeyboardMenuResult::Status::Refused;
    result.refusal = KeyboardMenuResult::Refusal::Unreadable;
    return result;
  }
  // With exceptions switched off, broken JSON gives a discarded value, which the next line tests
  // before the document is looked into.
  nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (document.is_discarded() || !IsKeyboardExchangeDocument(document)) {
    LogWarning("keyboard import: " + file.string() + " is not a keyboard exchange file");
    result.status = KeyboardMenuResult::Status::Refused;
    result.refusal = KeyboardMenuResult::Refusal::NotExchangeFile;
    return result;
  }
  // A file that would be refused is refused before any question. One profile goes into the
  // slot the question names, whichever slot the keyboard takes meanwhile.
  const int slot = controller_.CurrentSlot();
  if (const KeyboardImportResult checked = CheckKeyboardExchange(controller_.Model(), document, slot);
      !checked.ok()) {
    return Refused(checked);
  }
  // The file's form tells which slots it replaces.
  const bool single = IsSingleProfileDocument(document);
  const std::u16string shownFile = Utf8ToUtf16(file.filename().string());
  const bool confirmed =
      single ? AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardImportOne,
                                  {shownFile, SlotProfileName(slot)})
             : AskBeforeReplacing(pm_.GetPaintWindow(), messageTexts_, Replacing::KeyboardImportBoth,
                                  {shownFile, SlotProfileName(0), SlotProfileName(1)});
  if (!confirmed) {
    result.status = KeyboardMenuResult::Status::Cancelled;
    return result;
  }
  // The document moves into the command, and the slot is copied, because the import may run long
  // after this function has ended.
  return RunIdle([this, slot, document = std::move(document)] { return ImportDocument(document, slot); });
}

// Turns an import check's failure into the menu's result. NotLoaded is kept apart from the
// refusals and so opens no box; a macro that is too long brings its name along for the box;
// whatever else failed counts as not fitting this keyboard.
KeyboardMenuResult KeyboardProfileMenu::Refused(const KeyboardImportResult& imported) {
  KeyboardMenuResult result{.command = KeyboardMenuResult::Command::Import};
  if (imported.status == KeyboardImportResult::Status::NotLoaded) {
    result.status = KeyboardMenuResult::Status::NotLoaded;
    return result;
  }
  result.status = KeyboardMenuResult::Status::Refused;
  if (imported.status == KeyboardImportResult::Status::TooLong) {
    result.refusal = KeyboardMenuResult::Refusal::MacroTooLong;
    result.macroName = imported.macroName;
  } else {
    result.refusal = KeyboardMenuResult::Refusal::NotThisKeyboard;
  }
  return result;
}

// Runs only when the controller is idle. Memory is changed first and the files are written from
// it, so a failed write has to be undone in both places.
KeyboardMenuResult KeyboardProfileMenu::ImportDocument(const nlohmann::json& document, int slot) {
  KeyboardMenuResult result{.command = KeyboardMenuResult::Command::Import};
  KeyboardConfigModel& model = controller_.Model();
  // The import can be refused here as well, although the file passed the check before the
  // question: the model may have changed while the question was open or an apply was running.
  const KeyboardImportResult imported = ImportKeyboardExchange(model, document, slot);
  if (!imported.ok()) return Refused(imported);
  // Everything the import writes lands together or not at all: the slots' profile files,
  // the macro file with the file's groups, the feature file with the new stamps.
  KeyboardProfiles& profiles = controller_.Profiles();
  CMacroStore* store = model.macroStore;
  // The list has to name every file the function below writes, since only listed files can be put
  // back. A slot without a profile gives a negative number and adds no file.
  std::vector<std::filesystem::path> files{profiles.FeatureFile()};
  for (const int s : imported.slots) {
    if (const int n = profiles.SlotProfile(s); n >= 0) files.push_back(profiles.ProfileFile(n));
  }
  if (store != nullptr) files.push_back(store->FilePath());
  // The first write that fails ends the function, and its result makes the whole change count as
  // failed.
  const WriteResult saved = FileChange::Run(files, [&]() -> WriteResult {
    if (WriteResult written = StoreSlots(imported.slots); !written) return written;
    if (store != nullptr) {
      // The macro document is rebuilt from the groups before saving; otherwise the file would lack
      // the groups just imported.
      store->RebuildMacroDocument();
      if (const MacroSaveResult macros = store->SaveMacroConfig(); !macros.ok) return macros.written;
    }
    if (!profiles.StoreNewStamps({0, 1, 2, 3})) return LastFailedWrite();
    return {true, {}, {}, 0};
  });
  if (!saved) {
    // Undone whole: the files as they were, and the keyboard and the macro groups read back
    // as they were.
    LogError("keyboard import undone: " + saved.error);
    if (store != nullptr) {
      // Only the groups this import added, known by their GUIDs, are removed. The user's other
      // groups stay.
      const std::vector<std::string>& added = imported.groupGuids;
      store->EditGroups([&added](std::vector<MacroGroup>& groups) {
        std::erase_if(groups, [&added](const MacroGroup& g) {
          return std::find(added.begin(), added.end(), g.GrpGuid) != added.end();
        });
      });
      store->RebuildMacroDocument();
    }
    // Has to follow the undoing of the files: reading them back is what replaces the imported keys
    // and lighting in memory.
    controller_.LoadProfiles();
    page_.UpdateMacroUsage();
    if (reloadMacroTree_) reloadMacroTree_();
    result.status = KeyboardMenuResult::Status::WriteFailed;
    result.notSaved = saved;
    return result;
  }
  page_.ShowApplyProgress(true, true);
  if (reloadMacroTree_) reloadMacroTree_();
  controller_.LoadProfiles();
  page_.UpdateMacroUsage();
  // Started last, when the model has been read back from the saved files, so the keyboard is given
  // what is stored.
  controller_.StartApply(true, {.imported = true});
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

// Needs no wait for a running apply, as the model is only read. The flag chooses between writing
// all profiles and the current one; an empty path means the dialog was cancelled.
KeyboardMenuResult KeyboardProfileMenu::Export(bool allProfiles) {
  KeyboardMenuResult result{.command = KeyboardMenuResult::Command::Export};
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
    result.status = KeyboardMenuResult::Status::WriteFailed;
    result.notSaved = written;
    return result;
  }
  page_.ShowExported(file);
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

// The order matters: check the slot, back up its file, change memory, write the files, and only
// then reload and apply. A failure at any step before the reload leaves the slot with its earlier
// settings.
KeyboardMenuResult KeyboardProfileMenu::Reset(int s) {
  KeyboardMenuResult result{.command = KeyboardMenuResult::Command::Reset};
  KeyboardConfigModel& model = controller_.Model();
  // Tested before anything is touched, because the slot number is used below as an index into both
  // the slot maps and the default maps.
  if (!model.HasSlot(s) || static_cast<size_t>(s) >= model.defaultMaps.size()) {
    result.status = KeyboardMenuResult::Status::NotLoaded;
    return result;
  }
  // The slot's profile as the user had it is kept beside it before the factory settings
  // replace it.
  if (const int n = controller_.Profiles().SlotProfile(s); n >= 0) {
    if (const BackupResult kept = BackUpFile(controller_.Profiles().ProfileFile(n)); !kept) {
      LogError("keyboard reset: " + kept.error + "; the slot is not reset");
      result.status = KeyboardMenuResult::Status::WriteFailed;
      result.notSaved = LastFailedWrite();
      return result;
    }
  }
  // The slot's profile and the stamps land together or not at all. A profile's reset is its
  // keys and lighting: the sleep and power-down times the keyboard shares with the mouse stay
  // as the user set them.
  KeyboardProfiles& profiles = controller_.Profiles();
  std::vector<std::filesystem::path> files{profiles.FeatureFile()};
  if (const int n = profiles.SlotProfile(s); n >= 0) files.push_back(profiles.ProfileFile(n));
  // Copies, not references: the next lines overwrite the originals, and these are what a failed
  // write puts back.
  const KeyMap keys = model.slotMaps[static_cast<size_t>(s)];
  const LedSet lighting = model.slotLedSets[static_cast<size_t>(s)];
  // Memory takes the defaults before the files are written, because StoreSlots writes whatever the
  // model holds for the slot at that moment.
  model.slotMaps[static_cast<size_t>(s)] = model.defaultMaps[static_cast<size_t>(s)];
  model.slotLedSets[static_cast<size_t>(s)] = model.defaultLedSets[static_cast<size_t>(s)];
  const WriteResult saved = FileChange::Run(files, [&]() -> WriteResult {
    if (WriteResult written = StoreSlots({s}); !written) return written;
    if (!profiles.StoreNewStamps({0, 1, 2, 3})) return LastFailedWrite();
    return {true, {}, {}, 0};
  });
  if (!saved) {
    LogError("keyboard reset undone: " + saved.error);
    model.slotMaps[static_cast<size_t>(s)] = keys;
    model.slotLedSets[static_cast<size_t>(s)] = lighting;
    controller_.LoadProfiles();
    result.status = KeyboardMenuResult::Status::WriteFailed;
    result.notSaved = saved;
    return result;
  }
  controller_.LoadProfiles();
  page_.UpdateMacroUsage();
  // The defaults may have taken macros off the slot's keys, so the bindings are saved as well. A
  // model without a macro store skips this.
  if (CMacroStore* store = model.macroStore) store->SaveBindings();
  controller_.StartApply(true, {.imported = true});
  result.status = KeyboardMenuResult::Status::Done;
  return result;
}

// Writes the slots' keys and lighting from the model to the profile files they use. Slot and
// profile numbers are separate: if slot 1 uses profile 3, the slot's content goes to the file of
// profile 3. It stops at the first failed write, and files already written are put back by the
// FileChange that both callers run it in.
WriteResult KeyboardProfileMenu::StoreSlots(const std::vector<int>& slots) {
  KeyboardProfiles& profiles = controller_.Profiles();
  const KeyboardConfigModel& model = controller_.Model();
  for (int s : slots) {
    const int n = profiles.SlotProfile(s);
    if (n < 0) {
      LogError("keyboard: slot " + std::to_string(s) + " holds no profile; its content is not kept");
      continue;
    }
    const WriteResult written =
        WriteFileAtomic(profiles.ProfileFile(n), KeyboardConfigModel::ProfileText(model.slotMaps[static_cast<size_t>(s)],
                                                                                  model.slotLedSets[static_cast<size_t>(s)], s));
    if (!written) {
      LogError("keyboard: " + written.error);
      return written;
    }
  }
  return {true, {}, {}, 0};
}

}  // namespace zorv
