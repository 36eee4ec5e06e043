#pragma once

// Colour palette: a hue × saturation field over a brightness bar. Pressing or dragging in
// either picks a colour; releasing the mouse sends "colorchanged" (wParam the colour).

#include "skin/UIControl.h"

namespace zorv {

class CColorPaletteUI : public CControlUI {
 public:
  CColorPaletteUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  // The picked colour, 0xFFRRGGBB.
  DWORD GetSelectColor() const;
  void SetSelectColor(DWORD color);
  int GetPalletHeight() const { return m_nPalletHeight; }
  void SetPalletHeight(int height);
  int GetBarHeight() const { return m_nBarHeight; }
  void SetBarHeight(int height);

  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintBkImage(CPaintContext& ctx) override;

 private:
  void PickAt(POINT pt);
  RECT PalletRect() const;
  RECT BarRect() const;
  int m_nCurH = 0;    // 0..359
  int m_nCurS = 255;  // 0..255
  int m_nCurB = 255;  // 0..255
  int m_nPalletHeight = 200;
  int m_nBarHeight = 12;
  UINT m_uButtonState = 0;
  bool m_bDragBar = false;
  CDuiString m_sThumbImage;
};

}  // namespace zorv
