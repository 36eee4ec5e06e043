#pragma once

// The action-edit popup (skin "popmacroset.xml"): the small modal window in which one action
// of a macro is made (insert modes 0 before and 1 after the selected row) or changed (mode
// 0xFF): its kind (mouse button, keyboard key, mouse move), the button, key or direction
// with the distances, press or release, and the delay. A key is chosen by pressing it while
// the key box is checked: the popup then takes every key through a key hook of its own.
//
// Apply tells the opener MacSetClose (the mode and the finished MacroActionRow), Cancel tells
// it MacSetCancel, each at once; both then close the popup. Whenever the popup goes, the key
// capture ends. The object deletes itself once its window is gone.

#include <functional>

#include "macro/MacroRecords.h"
#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

class CMacroStore;

class CPopMacroSetWnd : public WindowImplBase {
 public:
  // The window name the popup is created with (the main window finds it by it).
  static constexpr const char16_t* kWindowName = u"MacroMotifyWnd";
  // The window's controls named in more than one place.
  static constexpr const char16_t* kKeyList = u"chk_Modify_KeyboardValue";
  static constexpr const char16_t* kDelayEdit = u"edit_Motify_Delay";
  static constexpr const char16_t* kXEdit = u"edit_Motify_Xvalue";
  static constexpr const char16_t* kYEdit = u"edit_Motify_Yvalue";
  static constexpr const char16_t* kMoveKindList = u"btn_Motify_XYType";
  static constexpr const char16_t* kStatusList = u"btn_Motify_Status";
  static constexpr const char16_t* kMouseButtonList = u"btn_Modify_MouseType";
  static constexpr const char16_t* kKindList = u"btn_Modify_ListKeyType";
  // A move's direction, as two boxes beside the distances.
  static constexpr const char16_t* kRightBox = u"chk_Motify_XDirect";
  static constexpr const char16_t* kUpBox = u"chk_Motify_YDirect";

  explicit CPopMacroSetWnd(TextTable popupTexts);
  ~CPopMacroSetWnd() override;

  CDuiString GetWindowClassName() const override { return u"CPopMacroSetWnd"; }
  CDuiString GetSkinFile() override { return u"popmacroset.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::optional<CDuiString> QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;
  void OnFinalMessage(HWND hwnd) override;

  // What the popup tells its opener.
  struct Answers {
    std::function<void(int mode, const MacroActionRow& row)> macSetClose;
    std::function<void()> macSetCancel;
  };
  void SetAnswers(Answers answers) { answers_ = std::move(answers); }

  // Fills the popup for one action before it is shown modally.
  void SetupActionEdit(const MacroActionRow& row, CMacroStore* store, int mode);

  const MacroActionRow& Row() const { return row_; }
  int Mode() const { return mode_; }
  bool Capturing() const { return capturing_; }

 private:
  CControlUI* Find(const char16_t* name) { return m_pm.FindControl(name); }
  void ShowKind(int kind);
  void ShowMoveState(int state);
  void StartCapture();
  void EndCapture();
  void OnCapturedKey(int message, int scan);
  void ApplyActionEdit();
  void ReadActionFromControls(int code);
  // Clamps the number in an edit to `limit`; true when it had to.
  bool LimitEdit(CControlUI* edit, int limit);
  // The values the popup's controls hold, to tell what the user changed.
  struct Shown {
    int kind = -1;
    int mouseButton = -1;
    int direction = -1;
    bool released = false;
    std::u16string x, y, delay;
    bool operator==(const Shown&) const = default;
  };
  Shown ReadShown();

  TextTable texts_;
  int lastScan_ = 30;
  int layoutListener_ = 0;
  MacroActionRow row_;
  MacroActionRow original_;  // the row as it came, with a key captured since
  Shown shown_;              // what the controls showed when the popup was filled
  CMacroStore* store_ = nullptr;
  Answers answers_;
  int mode_ = -1;
  bool capturing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zorv
