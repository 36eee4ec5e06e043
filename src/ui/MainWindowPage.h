#pragma once

// A page of the main window (the keyboard page, the mouse page, the macro page) as the main
// window drives it. The page's controls live in the main window's paint manager; the main
// window's router hands the page the notifications of its controls, and the page opener
// builds or refreshes it. The page's own pop-ups answer the page directly; what the page asks
// of the window that shows it goes through its PageHost. Every call comes on the UI thread.

#include <filesystem>

#include "platform/RefreshMute.h"
#include "ui/ApplyProgress.h"
#include "skin/UIControl.h"

namespace zorv {

struct LanguageTexts;

// The main window's own controls (MainWnd.xml) that its pages also show, hide or select.
namespace main_wnd {
inline constexpr const char16_t* kMainTabs = u"tab_main";           // the device page and the macro page
inline constexpr const char16_t* kDevicePageArea = u"page_device";  // the pages of tab_main
inline constexpr const char16_t* kMacroPageArea = u"page_macro";
inline constexpr const char16_t* kDeviceTab = u"btn_kb";           // the navigation option of the device page
inline constexpr const char16_t* kMacroTab = u"btn_Mac";           // the navigation option of the macro page
inline constexpr const char16_t* kMacroTabHover = u"btn_Mac_gif";  // a button in btn_Mac's place
inline constexpr const char16_t* kBackToDevice =
    u"btn_kb_main";  // on the macro page: back to the device page
}  // namespace main_wnd

// The connection of the device whose page the window shows, as a device page is told of it.
struct PageConnection {
  bool inFront = false;         // this page is the one the window shows
  bool open = false;            // the shown device can be reached: the pages are live
  bool receiverLinked = false;  // the shown device is on a receiver that holds its link
};

// "PopSetValue": how a key pop-up of a page ended.
enum class PopSetResult { Applied = 1, Cancelled = 2 };

// What a page asks of the window that shows it. The defaults do nothing, so that a page also
// runs in a window of its own (the tests' windows).
class PageHost {
 public:
  virtual ~PageHost() = default;
  // The window is the source of the control texts again and looks every text up anew (after
  // a key pop-up's answer).
  virtual void ReloadTexts() {}
};

class MainWindowPage {
 public:
  virtual ~MainWindowPage() = default;

  // A control notification (or a made-up one: pop-up results, menu items) for this page.
  virtual void OnPageNotify(TNotifyUI& msg) = 0;
  // A full build of the page's controls from the device model's skin folder
  // (ResourceRoot + "/KeyboardVesk/" or "/MouseVesk/" + the model's folder).
  virtual void LoadLayouts(const std::filesystem::path& skinFolder) { (void)skinFolder; }
  // The same device's page shown again (back from the macro tab): bindings and marks only.
  virtual void RefreshShown() {}
  // The controls took another skin set's look: the colours and pictures that come from the
  // device model are shown again.
  virtual void RefreshLook() {}
  // A language was applied: the page takes its tables.
  virtual void TakeTexts(const LanguageTexts& texts) { (void)texts; }
  // Something the user changed could not be kept (the box told why): the page's outcome line,
  // where it has one, says so in these words.
  virtual void ShowNotSaved(const WriteResultLine::Wording& wording) { (void)wording; }
  // The connection of the device the window shows changed (or is shown again): the page shows
  // what it offers of it.
  virtual void ShowConnection(const PageConnection& connection) { (void)connection; }

  // The window that shows the page (none: the defaults).
  void SetHost(PageHost* host) { host_ = host != nullptr ? host : &noHost_; }

  // The page's mute: while it is on (the window rebuilding the page's controls), the
  // selections that the rebuilding makes store and apply nothing.
  RefreshMute& Mute() { return mute_; }
  const RefreshMute& Mute() const { return mute_; }

 protected:
  PageHost& Host() { return *host_; }

 private:
  RefreshMute mute_;
  PageHost noHost_;
  PageHost* host_ = &noHost_;
};

}  // namespace zorv
