#pragma once

// A page of the main window (the keyboard page, the mouse page, the macro page) as the main
// window drives it. The page's controls live in the main window's paint manager; the main
// window's router hands the page the notifications of its controls, and the page opener
// builds or refreshes it. Every call comes on the UI thread.

#include <filesystem>

#include "skin/UIControl.h"

namespace zorv {

struct LanguageTexts;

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
  // While muted, selection notifications caused by rebuilding the controls are ignored.
  virtual void SetMuted(bool muted) { (void)muted; }
  // A language was applied: the page takes its tables.
  virtual void TakeTexts(const LanguageTexts& texts) { (void)texts; }
};

}  // namespace zorv
