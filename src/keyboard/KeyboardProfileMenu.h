#pragma once

// The keyboard page's "more" menu ("KB_exmenu.xml", opened above "btn_KB_More"): import an
// exchange file (*.KB.Config), export both slots or the current one, and reset the current
// slot to the factory keys and lighting. The files are chosen in the skin library's file
// dialogs (skin/FileDialog.h); the import's error goes to the program's message box.
//
// An import reads the whole file before anything changes: a file that is not JSON, is not an
// exchange file, names none of this keyboard's keys or holds a malformed part is refused with
// the "ImportErr" box and changes nothing. An accepted import replaces the slot(s) it carries,
// writes their profile files, adds its macro groups to the macro store (under free names and
// new group GUIDs, the imported keys following them), loads the keyboard again, gives all
// four slots new stamps and starts a full apply that writes the current slot.
//
// UI thread only. A command chosen while an apply runs waits for its end.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/KeyboardController.h"
#include "platform/AtomicFile.h"
#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

struct LanguageTexts;
struct KeyboardImportResult;

// The exchange files' dialog: one filter (the language's [Messages] "FilesKeyboard" names
// its files), its pattern and the default extension.
inline constexpr std::string_view kKeyboardExchangePattern = "*.KB.Config";
inline constexpr std::string_view kKeyboardExchangeDefaultExtension = "KB.Config";

// What one command of the menu did, for the page and the tests; the menu words its boxes from
// it (Tell).
struct KeyboardMenuResult {
  enum class Status {
    Done,         // imported, exported or reset
    Cancelled,    // no file chosen, or it could not be opened: nothing changed
    Refused,      // the file is not an exchange file of this keyboard (refusal says why)
    WriteFailed,  // a file could not be written (notSaved says which and why); an import or a
                  // reset is undone whole, an export changes nothing else
    NotLoaded,    // the keyboard configuration is not loaded: nothing changed
    Waiting,      // an apply runs: the command runs when it has ended
    Ignored,      // not a command of this menu
  };
  enum class Command { None, Import, Export, Reset };
  // Why an import was refused.
  enum class Refusal {
    None,
    Unreadable,       // the chosen file cannot be read
    NotExchangeFile,  // not JSON, or not an exchange file
    NotThisKeyboard,  // damaged, or none of this keyboard's keys (KeyboardImportResult says more)
    MacroTooLong,     // a macro of the file is too long for the device (macroName)
  };
  Status status = Status::Ignored;
  Command command = Command::None;
  Refusal refusal = Refusal::None;
  std::u16string macroName;             // MacroTooLong: the macro that kept the file out
  std::optional<WriteResult> notSaved;  // WriteFailed: the file not written, and why
};

class KeyboardProfileMenu {
 public:
  // The menu's items (KB_exmenu.xml).
  static constexpr const char16_t* kImportItem = u"Import";
  static constexpr const char16_t* kExportItem = u"Export";
  static constexpr const char16_t* kExportCurrentItem = u"ExportCur";
  static constexpr const char16_t* kResetItem = u"Reset";

  // pm: the main window's paint manager (its window owns the menu, the dialogs and the
  // boxes). page: the keyboard page's calls (macro usage,
  // the apply overlay). programFolder: holds res/Set.ini.
  KeyboardProfileMenu(CPaintManagerUI& pm, KeyboardController& controller, KeyboardPageHooks& page,
                      std::filesystem::path programFolder);
  ~KeyboardProfileMenu();
  KeyboardProfileMenu(const KeyboardProfileMenu&) = delete;
  KeyboardProfileMenu& operator=(const KeyboardProfileMenu&) = delete;

  // "click" of "btn_KB_More" opens the menu, which answers OnProfileMenuCommand. True when
  // handled.
  bool OnNotify(TNotifyUI& msg);
  // The menu's items: "Import", "Export", "ExportCur", "Reset"; any other does nothing.
  KeyboardMenuResult OnProfileMenuCommand(std::u16string_view item);

  // The macro page shows the macro store's groups again after an import.
  void SetReloadMacroTree(std::function<void()> reload) { reloadMacroTree_ = std::move(reload); }
  // The [Macro] texts of the box that refuses a file with a macro too long for the device,
  // the [Messages] texts of the questions before an import or a reset and the [Keyboard]
  // texts of the error box.
  void TakeTexts(const LanguageTexts& texts);

  // The import-error box (also for a key-matrix file that is refused).
  void ShowImportError();

  // The menu last opened (null before the first).
  CMenuWnd* Menu() const { return menu_.get(); }

 private:
  void OpenMenu(CControlUI* button);
  // The command an item names, run (or waiting).
  KeyboardMenuResult RunCommand(std::u16string_view item);
  // Runs a command at once, or when the running apply has ended (then Waiting; the command
  // tells its end itself).
  KeyboardMenuResult RunIdle(std::function<KeyboardMenuResult()> command);
  // The box a command's end shows, if any.
  void Tell(const KeyboardMenuResult& result);
  KeyboardMenuResult Import();
  KeyboardMenuResult ImportDocument(const nlohmann::json& document, int slot);
  // An import that the import's check or the import itself refused.
  static KeyboardMenuResult Refused(const KeyboardImportResult& imported);
  KeyboardMenuResult Export(bool allProfiles);
  KeyboardMenuResult Reset(int slot);
  // Writes the slots' content to the files of the profiles they hold; the first write that
  // failed (ok when none did).
  WriteResult StoreSlots(const std::vector<int>& slots);
  // The name of the profile a slot holds, for the questions.
  std::u16string SlotProfileName(int slot) const;

  CPaintManagerUI& pm_;
  KeyboardController& controller_;
  KeyboardPageHooks& page_;
  std::filesystem::path programFolder_;
  std::function<void()> reloadMacroTree_;
  TextTable macroTexts_;
  LanguageTexts texts_;  // for the boxes of a refused file and a save that failed
  std::u16string filesText_ = u"Keyboard settings";
  TextTable messageTexts_;
  TextTable keyNames_;
  std::unique_ptr<CMenuWnd> menu_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zorv
