#pragma once

// The main window's "pages" part: the keyboard, mouse and macro pages the window shows (its
// own, or pages a test gives it), which of them is in front (the page kind the router and the
// input roads go by), the device page of a catalogue entry opened (and built from its model's
// skin folder the first time, or after a change of skin sets), every present kind's
// configuration loaded whichever page shows, the navigation between the device page and the
// macro tab, the macro tab's recording and its bound-macro edits, and the router that hands
// the window's notifications to the page that owns their control.
//
// The part owns its pages and that state; what it needs of the device session and the rest of
// the window goes through DevicePagesHost. Everything runs on the UI thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceKind.h"
#include "macro/MacroStore.h"
#include "platform/ProgramFolder.h"
#include "skin/Skin.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class CMacroStore;
class CPopTipWnd;
class KeyboardController;
class KeyboardPage;
class KeyboardPageHooks;
class MacroPage;
class MouseController;
class MousePage;
class MousePageHooks;
struct DeviceEntry;
struct LanguageTexts;

// Which page the main window shows: the page the router and the input roads go by.
enum class DevicePage { Macro, Mouse, Keyboard };

// What the pages part asks of the window it belongs to (the pages' own host as well: the
// window is the source of their control texts).
class DevicePagesHost : public PageHost {
 public:
  // The catalogue entry of an index (null when the catalogue has none there).
  virtual const DeviceEntry* CatalogueEntry(int index) const = 0;
  // The entry of the current device, whose page the window shows.
  virtual int CurrentEntry() const = 0;
  // The present entry of a kind (the current device's, else the first), -1 when none.
  virtual int PresentEntryOf(DeviceKind kind) const = 0;
  // The current device's page is live (its device can be reached).
  virtual bool CurrentDeviceOpen() const = 0;
  // The kind's configuration loaded from its files (after its data folder was set).
  virtual void LoadKindFiles(DeviceKind kind) = 0;
  // Every kind's requests go to its present device again (the device page comes back).
  virtual void RouteKindHandles() = 0;
  // The window's own controls took a new skin set's look: the header takes its places and
  // pictures, the connection picture is shown again.
  virtual void SkinSetLoaded() = 0;
  // Controls the skin built after the window's set-up (their tops; their texts came with the
  // build): they take the language's widths as the rest did.
  virtual void LaterControlsBuilt(const std::vector<CControlUI*>& tops) = 0;
};

class DevicePages {
 public:
  struct Links {
    WindowImplBase* window = nullptr;
    DevicePagesHost* host = nullptr;
    KeyboardController* keyboard = nullptr;
    MouseController* mouse = nullptr;
    CMacroStore* macroStore = nullptr;
    const LanguageTexts* texts = nullptr;
    std::filesystem::path programFolder;
    UserFolders userFolders;
    // "./" + the skin set's folder; it changes with the skin set.
    const std::string* resourceRoot = nullptr;
  };
  explicit DevicePages(Links links);
  ~DevicePages();
  DevicePages(const DevicePages&) = delete;
  DevicePages& operator=(const DevicePages&) = delete;

  // ---- the pages (null until they exist)
  // The keyboard and mouse pages the window makes itself; a test may set others after.
  void MakeOwnPages();
  // The keyboard page and its controller's calls go before the rest of the window does.
  void ReleaseKeyboardPage();
  // The pages' host is the window. The keyboard page gets the keyboard controller's page calls
  // as well, the mouse page the mouse controller's.
  void SetKeyboardPage(MainWindowPage* page, KeyboardPageHooks* hooks);
  void SetMousePage(MainWindowPage* page, MousePageHooks* hooks = nullptr);
  void SetMacroPage(MainWindowPage* page);
  // The keyboard page the window built.
  KeyboardPage* OwnKeyboardPage() const { return ownKeyboardPage_.get(); }
  // The mouse page the window built, once the mouse's page was first opened; else null.
  MousePage* OwnMousePage() const { return ownMousePage_.get(); }
  // The macro page the window made, while it is the one in use; else null.
  MacroPage* OwnMacroPage() const;
  // Every page's skin file was found: the keyboard, lighting, mouse and macro pages have their
  // controls, or will have them when the skin builds its later parts. A window without them
  // cannot show a device, whatever is plugged in.
  bool HasEveryPage();
  // The pages the skin builds after the window's first paint (the mouse pages, the macro tab)
  // are built now unless they are: at the end of start-up, or as soon as something needs
  // them first (the mouse page opens or loads, a notification after the first paint, a
  // change of skin sets). The window gives them the language's texts and widths, and the
  // macro tab shows the loaded macros.
  void BuildLaterPages();
  // A language was applied: every page takes its tables.
  void TakeTexts(const LanguageTexts& texts);

  // ---- which page shows
  DevicePage CurrentPage() const { return currentPage_; }
  // The navigation button pressed last ("btn_Mac", "btn_kb_main"; "NULL" before any).
  const std::u16string& LastNavButton() const { return lastNavButton_; }
  // The model folders whose pages are built ("NULL" before any).
  const std::u16string& CurrentKeyboardFolder() const { return currentKeyboardFolder_; }
  const std::u16string& CurrentMouseFolder() const { return currentMouseFolder_; }

  // ---- notifications
  // A notification of the window's controls: a click on the key panel's macro row puts the
  // keyboard page in front; the router hands it on.
  void OnNotify(TNotifyUI& msg);
  // Hands a notification to the page that owns its control (macro tab shown: the macro page,
  // else by the page kind).
  void MainNotifyRouter(TNotifyUI& msg);

  // ---- the device pages
  // The page of a catalogue entry opens; `source` says why ("ClickDevice": the device was
  // chosen, the page is built unless it is the one built; "ClickOption": back to the page).
  void OpenDevicePage(int entryIndex, std::u16string_view source);
  // The current device changed after start-up: every present kind has its configuration
  // loaded, and the page follows the current device unless the macro tab is in front (the
  // page under it opens when the user goes back).
  void FollowCurrentDevice();
  // The current device's page in front: from the macro tab as its back button does, else
  // opened.
  void ShowCurrentDevicePage();
  // Every present kind has its configuration loaded, whichever page shows.
  void LoadPresentKinds();
  // The keyboard page, when it is in front, shows its device's state again.
  void RefreshShownKeyboardPage();
  // The connection of the device the window shows (of kind `shown`): each device page shows
  // its part of it (MainWindowPage::ShowConnection).
  void ShowConnection(DeviceKind shown, PageConnection connection);

  // ---- navigation between the device page and the macro tab
  void OnMacroTabClick(const CDuiString& sender);
  void OnDevicePageClick();

  // ---- the skin sets
  // The window's controls take the new skin set's look; the page in front its layouts now,
  // every other page when it next opens; the macro page its layout.
  void ReloadSkinSet();
  // Something the user changed that the files could not keep: the save-failure box (over
  // `owner`, the main window when none) and the shown device page's outcome line.
  void TellNotSaved(const WriteResult& failed, HWND owner = nullptr);

  // ---- the macro tab
  // The macro file loaded (the keyboard needs it); the macro tab shows it when its controls
  // are there.
  void InitMacroPage();
  bool MacroRecording() const;
  void StopRecording();
  void CancelRecording();
  void OnRecordingKey(UINT msg, LPARAM lParam);
  // The keyboard layout changed: the selected macro's actions name their keys anew.
  void KeyboardLayoutChanged();
  // A press on the window outside a recording: a bound macro edited on the macro tab is
  // written to the keyboard at the next press outside the macro editor.
  void OnLeftButtonDown(const CDuiString& name, POINT pt);
  // The macro page's bound-macro-changed flag: the next press outside the macro editor writes
  // the keyboard again.
  bool BoundMacroChanged() const { return boundMacroChanged_; }

 private:
  WindowImplBase& Window() const { return *links_.window; }
  CPaintManagerUI& Pm() const { return links_.window->PaintManager(); }
  DevicePagesHost& Host() const { return *links_.host; }
  std::filesystem::path SkinFolder(const char* kindFolder, const std::string& modelFolder) const;

  void OpenKeyboardPage(std::u16string_view source, const DeviceEntry& entry);
  void OpenMousePage(std::u16string_view source, const DeviceEntry& entry);
  // Builds the page and loads the configuration of the entry's model unless they are the
  // ones built; true when it did.
  bool BuildKeyboardPage(const DeviceEntry& entry);
  bool BuildMousePage(const DeviceEntry& entry);
  // Whether the page of a model folder is built anew (another model); the page built last,
  // after a change of skin sets, only takes that set's layouts (once).
  static bool BuildsAnew(MainWindowPage* page, const std::u16string& folder, const std::u16string& builtFolder,
                         bool& skinChanged, const std::filesystem::path& skinFolder);
  void RebuildMacroPage();
  // The macro tab shows the loaded macro file once its controls are built.
  void ShowLoadedMacros();
  // The macro bindings were saved: the macro page shows the selected macro's anew.
  void ShowSavedBindings();
  void OnMacroEditCommit();

  Links links_;
  std::unique_ptr<KeyboardPage> ownKeyboardPage_;  // the keyboard page the window builds
  MainWindowPage* keyboardPage_ = nullptr;
  MainWindowPage* mousePage_ = nullptr;
  std::unique_ptr<MousePage> ownMousePage_;  // the mouse pages
  MainWindowPage* macroPage_ = nullptr;
  std::unique_ptr<MacroPage> ownMacroPage_;  // the macro page, unless another was set
  std::optional<MacroLoadResult> macroLoad_;  // the loaded macro file the macro tab is to show

  DevicePage currentPage_ = DevicePage::Macro;
  int pageEntry_ = -1;  // the entry whose page was opened last
  std::u16string lastNavButton_ = u"NULL";
  // After a change of skin sets: the pages of each kind are built once more, in the new
  // set's look, when they next open.
  struct SkinChanged {
    bool keyboard = false;
    bool mouse = false;
  } skinChanged_;
  std::u16string currentMouseFolder_ = u"NULL";
  std::u16string currentKeyboardFolder_ = u"NULL";
  // The folders whose configuration the controllers hold (the page may not be built yet).
  std::u16string loadedMouseFolder_;
  std::u16string loadedKeyboardFolder_;
  bool boundMacroChanged_ = false;  // the macro page's: a macro bound to keys was edited
};

}  // namespace zorv
