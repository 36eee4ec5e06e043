#pragma once

// Label, button, option and check box, progress bar, slider, edit and animated image.
//
// Notification order (the contract pages rely on):
//   - a button sends "click" when the mouse is released over it;
//   - an option sends "click" first and then changes its state and sends
//     "selectchanged" (wParam 1 selected, 0 deselected); options of a group deselect each
//     other, and only the newly selected one notifies;
//   - an edit sends "setfocus"/"killfocus" as the focus moves (the killfocus of an edit comes
//     before the click on the control that took the focus), "textchanged" for every change
//     the user makes (not for SetText) and "return" for Enter;
//   - a slider sends "movevaluechanged" while it is dragged and "valuechanged" when it is
//     released.

#include "skin/UIControl.h"

class QLineEdit;
class QMovie;

namespace zorv {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT style);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD color);
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT padding);
  bool IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
  void SetAutoCalcWidth(bool autoCalc);
  // The size of the text in the label's font, with the text padding, wrapping at the
  // available width when the label breaks words.
  SIZE EstimateTextSize(SIZE available);

  SIZE EstimateSize(SIZE available) override;
  void SetText(const CDuiString& text) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintText(CPaintContext& ctx) override;
  std::optional<TextPlacement> GetTextPlacement() const override;

 protected:
  // The colour a text is drawn in now.
  virtual DWORD CurrentTextColor() const;
  // Where the text goes: the item rectangle less the text padding.
  virtual RECT TextRect() const;
  UINT m_uTextStyle;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding;
  bool m_bAutoCalcWidth = false;
};

// A static text (the skin's "Text" tag).
class CTextUI : public CLabelUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
};

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override;

  bool Activate() override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;

  CDuiString GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const CDuiString& image);
  CDuiString GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const CDuiString& image);
  CDuiString GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(const CDuiString& image);
  CDuiString GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const CDuiString& image);
  CDuiString GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const CDuiString& image);
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  void SetHotTextColor(DWORD color);
  DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
  void SetPushedTextColor(DWORD color);
  DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
  void SetFocusedTextColor(DWORD color);
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  void SetHotBkColor(DWORD color);
  DWORD GetPushedBkColor() const { return m_dwPushedBkColor; }
  void SetPushedBkColor(DWORD color);
  UINT GetButtonState() const { return m_uButtonState; }

  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintBkColor(CPaintContext& ctx) override;
  void PaintStatusImage(CPaintContext& ctx) override;

 protected:
  DWORD CurrentTextColor() const override;
  // True when the skin gives the control no picture or colour of its own to show its state.
  virtual bool HasOwnLook() const;
  virtual void PaintDefaultLook(CPaintContext& ctx);

  UINT m_uButtonState = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwFocusedTextColor = 0;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwPushedBkColor = 0;
};

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;

  CDuiString GetGroup() const { return m_sGroupName; }
  void SetGroup(const CDuiString& group);
  bool IsSelected() const { return m_bSelected; }
  // Changes the state; with triggerEvent a change sends "selectchanged" (see the header
  // comment). Selecting an option of a group deselects the others of the group.
  virtual void Selected(bool selected, bool triggerEvent = true);

  CDuiString GetSelectedImage() const { return m_sSelectedImage; }
  void SetSelectedImage(const CDuiString& image);
  CDuiString GetSelectedHotImage() const { return m_sSelectedHotImage; }
  void SetSelectedHotImage(const CDuiString& image);
  CDuiString GetSelectedPushedImage() const { return m_sSelectedPushedImage; }
  void SetSelectedPushedImage(const CDuiString& image);
  DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedTextColor(DWORD color);
  DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
  void SetSelectedBkColor(DWORD color);

  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintStatusImage(CPaintContext& ctx) override;

 protected:
  DWORD CurrentTextColor() const override;
  bool HasOwnLook() const override;
  void PaintDefaultLook(CPaintContext& ctx) override;
  // The built-in look draws a check box when true, a segment button otherwise.
  virtual bool LooksLikeCheckBox() const { return m_sGroupName.IsEmpty(); }
  RECT TextRect() const override;

  bool m_bSelected = false;
  CDuiString m_sGroupName;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  CDuiString m_sSelectedPushedImage;
  DWORD m_dwSelectedTextColor = 0;
  DWORD m_dwSelectedBkColor = 0;
};

class CCheckBoxUI : public COptionUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
  bool GetCheck() const { return IsSelected(); }

 protected:
  bool LooksLikeCheckBox() const override { return true; }
};

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  // Values outside the range are taken as the nearest end.
  void SetValue(int value);

  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintStatusImage(CPaintContext& ctx) override;

 protected:
  // The part of the bar that the value fills.
  RECT FilledRect() const;
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
};

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override;

  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step);
  SIZE GetThumbSize() const { return m_szThumb; }
  void SetThumbSize(SIZE size);
  RECT GetThumbRect() const;
  CDuiString GetThumbImage() const { return m_sThumbImage; }
  void SetThumbImage(const CDuiString& image);
  void SetThumbHotImage(const CDuiString& image);
  void SetThumbPushedImage(const CDuiString& image);
  bool IsCaptured() const { return (m_uButtonState & UISTATE_CAPTURED) != 0; }

  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintStatusImage(CPaintContext& ctx) override;

 private:
  int ValueAt(POINT pt) const;
  int m_nStep = 1;
  SIZE m_szThumb{12, 12};
  UINT m_uButtonState = 0;
  CDuiString m_sThumbImage;
  CDuiString m_sThumbHotImage;
  CDuiString m_sThumbPushedImage;
};

class CEditUI : public CLabelUI {
 public:
  CEditUI();
  ~CEditUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override;

  CDuiString GetText() const override;
  // Sets the text without a "textchanged" notification.
  void SetText(const CDuiString& text) override;
  void SetEnabled(bool enabled = true) override;
  void SetVisible(bool visible = true) override;
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly);
  bool IsPasswordMode() const { return m_bPassword; }
  void SetPasswordMode(bool password);
  int GetMaxChar() const { return m_nMaxChar; }
  void SetMaxChar(int maxChar);
  bool IsNumberOnly() const { return m_bNumberOnly; }
  void SetNumberOnly(bool numberOnly);
  DWORD GetNativeEditBkColor() const { return m_dwNativeBkColor; }
  void SetNativeEditBkColor(DWORD color);
  CDuiString GetTipValue() const { return m_sTipValue; }
  void SetTipValue(const CDuiString& text);
  // Selects characters [start, end) (end -1: to the end).
  void SetSel(int start, int end);
  void SetSelAll();
  // The native text field has the keyboard focus.
  bool HasNativeFocus() const;

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void Move(SIZE offset, bool needInvalidate = true) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintStatusImage(CPaintContext& ctx) override;
  void PaintText(CPaintContext& ctx) override;
  std::optional<TextPlacement> GetTextPlacement() const override { return std::nullopt; }

 protected:
  void OnTextChanged() override;

 private:
  void MakeNative();
  void ApplyNativeLook();
  void PlaceNative();
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  CDuiString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFFBAC0C8;
  DWORD m_dwNativeBkColor = 0xFFFFFFFF;
  UINT m_uButtonState = 0;
  int m_nMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPassword = false;
  bool m_bNumberOnly = false;
  bool m_bSettingText = false;
  // The text field; it goes with the window's widgets, which may go first (the window was
  // owned by another window that was destroyed): it then clears this pointer itself.
  QLineEdit* m_native = nullptr;
  bool m_nativeMade = false;  // made once, at the first DoInit
  friend class NativeFieldLink;
};

// An animated picture (GIF) shown over the control's rectangle.
class CGifAnimUI : public CControlUI {
 public:
  CGifAnimUI();
  ~CGifAnimUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  void SetBkImage(const CDuiString& image) override;
  void PlayGif();
  void PauseGif();
  void StopGif();
  bool IsPlaying() const;
  bool IsAutoPlay() const { return m_bAutoPlay; }
  void SetAutoPlay(bool autoPlay) { m_bAutoPlay = autoPlay; }
  int GetFrameCount() const;

  void DoInit() override;
  void SetVisible(bool visible = true) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintBkImage(CPaintContext& ctx) override;

 private:
  void LoadMovie();
  bool m_bAutoPlay = true;
  bool m_bAutoSize = false;
  QMovie* m_movie = nullptr;
};

}  // namespace zorv
