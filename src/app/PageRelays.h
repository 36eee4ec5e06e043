#pragma once

// The controllers' page calls, as the main window passes them on (its own files only): each
// kind's calls go to the kind's page once there is one; the window handles the kind's status
// timer and the apply's message in the log itself.

#include "app/MainWindow.h"
#include "platform/Log.h"

namespace zorv {

// What the keyboard's and the mouse's page calls have in common: the main window handles its
// own (the kind's status timer, the apply's message in the log) and passes everything on to
// the kind's page once there is one.
template <class Hooks, class Result>
class CZorvMainWnd::PageRelay : public Hooks {
 public:
  // What tells the two kinds apart: where the window keeps the kind's page calls, the kind's
  // status timer and its name in the log.
  struct Kind {
    int devType;
    Hooks* CZorvMainWnd::* page;
    UINT statusTimer;
    const char* applyName;
  };

  PageRelay(CZorvMainWnd& w, const Kind& kind) : w_(w), kind_(kind) {}

  void MacroChanged() override { Page().MacroChanged(); }
  void ShowApplyProgress(bool full, bool show) override { Page().ShowApplyProgress(full, show); }
  void ShowApplyStep(int done, int total) override { Page().ShowApplyStep(done, total); }
  void SelectLedModeListItem(int mode) override { Page().SelectLedModeListItem(mode); }
  void SetStatusTimer(bool armed) override {
    if (armed) {
      w_.SetTimer(kind_.statusTimer, kStatusTimerMs);
    } else {
      w_.KillTimer(kind_.statusTimer);
    }
    Page().SetStatusTimer(armed);
  }
  void ApplyFinished(const Result& result) override {
    // While the window exits, and when the device went away during the write (the connection
    // box says so, and the settings are written again when it is back, also when it is back
    // already), the page shows the result without a box of its own: one box for one event.
    const bool lost = w_.TakeWriteLost(kind_.devType);
    if (w_.exiting_ || w_.KindDeviceGone(kind_.devType) || lost) {
      if (!result.message.empty()) LogWarning(std::string(kind_.applyName) + " apply: " + result.message);
      Result quiet = result;
      quiet.message.clear();
      Page().ApplyFinished(quiet);
      return;
    }
    Page().ApplyFinished(result);
    if (!result.message.empty()) LogWarning(std::string(kind_.applyName) + " apply: " + result.message);
  }

 protected:
  Hooks& Page() { return w_.*kind_.page != nullptr ? *(w_.*kind_.page) : none_; }

  CZorvMainWnd& w_;

 private:
  Kind kind_;
  Hooks none_;
};

// The keyboard controller's page calls (timer 3).
class CZorvMainWnd::KeyboardHooks final : public PageRelay<KeyboardPageHooks, ApplyResult> {
 public:
  explicit KeyboardHooks(CZorvMainWnd& w)
      : PageRelay(w, {kDevTypeKeyboard, &CZorvMainWnd::keyboardPageHooks_, kKeyboardStatusTimer, "keyboard"}) {}

  // A full apply started by a committed macro edit runs.
  bool MacroEditApplyRunning() const { return macroEditApply_; }
  void SetMacroEditApply() { macroEditApply_ = true; }

  void GiveProfilesToPanel() override { Page().GiveProfilesToPanel(); }
  void RefreshKeyTexts() override { Page().RefreshKeyTexts(); }
  void RefreshMacroBindings() override { Page().RefreshMacroBindings(); }
  void ShowSlotProfileNames(int currentSlot,
                            const std::array<std::optional<std::string>, kUsedSlots>& names) override {
    Page().ShowSlotProfileNames(currentSlot, names);
  }
  void RefreshScrollKeyMarks() override { Page().RefreshScrollKeyMarks(); }
  void RefreshChangedKeyMarks() override { Page().RefreshChangedKeyMarks(); }
  void RefreshLedModeList() override { Page().RefreshLedModeList(); }
  void RefreshLedPage() override { Page().RefreshLedPage(); }
  void RefreshFnLayerButtons() override { Page().RefreshFnLayerButtons(); }
  void ResetKeyPageView() override { Page().ResetKeyPageView(); }
  void UpdateMacroUsage() override { Page().UpdateMacroUsage(); }
  void KeyboardLoaded(const KeyboardLoadReport& report) override { Page().KeyboardLoaded(report); }
  void KeyNamesChanged() override { Page().KeyNamesChanged(); }
  void SelectSlotUi(int slot) override { Page().SelectSlotUi(slot); }
  void SelectLedModeUi(int mode) override { Page().SelectLedModeUi(mode); }
  void ApplyFinished(const ApplyResult& result) override {
    if (result.full) macroEditApply_ = false;
    PageRelay::ApplyFinished(result);
  }

 private:
  bool macroEditApply_ = false;
};

// The mouse controller's page calls (timer 2).
class CZorvMainWnd::MouseHooks final : public PageRelay<MousePageHooks, MouseApplyResult> {
 public:
  explicit MouseHooks(CZorvMainWnd& w)
      : PageRelay(w, {kDevTypeMouse, &CZorvMainWnd::mousePageHooks_, kMouseStatusTimer, "mouse"}) {}

  void SelectProfileListItem(int profile) override { Page().SelectProfileListItem(profile); }
  void ShowMouseKeyTexts() override { Page().ShowMouseKeyTexts(); }
  void RefreshMouseLedModeList(const LedEnableRows& rows) override { Page().RefreshMouseLedModeList(rows); }
  void RefreshDpiPage() override { Page().RefreshDpiPage(); }
  void RefreshMouseLedPage() override { Page().RefreshMouseLedPage(); }
  void SelectReportRateOption(int rate) override { Page().SelectReportRateOption(rate); }
  void SelectDpiStageOption(int stage) override { Page().SelectDpiStageOption(stage); }
  void ReopenKeyPopup() override { Page().ReopenKeyPopup(); }
  // The mouse's load tells what it found in the log as well.
  void MouseLoaded(const MouseLoadReport& report) override {
    for (const std::string& line : report.Messages()) LogWarning("mouse load: " + line);
    Page().MouseLoaded(report);
  }
  void MouseConfigImported(const MouseExchangeResult& result) override { Page().MouseConfigImported(result); }
};

}  // namespace zorv
