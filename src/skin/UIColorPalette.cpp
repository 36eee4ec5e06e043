/*
 * Lets the user pick a colour as hue, saturation and brightness, which are kept as three integers
 * and turned into RGB on demand. A press in DoEvent settles whether the field or the bar is being
 * dragged, PickAt turns each pointer position into new values, and the release reports the colour.
 * PalletRect and BarRect derive both areas from the item rectangle, so that picking and painting
 * agree on the geometry.
 */
#include "skin/UIColorPalette.h"

#include <QColor>
#include <QLinearGradient>
#include <algorithm>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {

CColorPaletteUI::CColorPaletteUI() = default;

CDuiString CColorPaletteUI::GetClass() const { return u"ColorPaletteUI"; }

void* CColorPaletteUI::GetInterface(const CDuiString& name) {
  if (name == u"ColorPalette") return this;
  return CControlUI::GetInterface(name);
}

// The alpha is forced to 0xFF, so the result is opaque whatever the conversion gives.
DWORD CColorPaletteUI::GetSelectColor() const {
  const QColor c = QColor::fromHsv(m_nCurH, m_nCurS, m_nCurB);
  return 0xFF000000u | (FromQColor(c) & 0x00FFFFFFu);
}

void CColorPaletteUI::SetSelectColor(DWORD color) {
  const QColor c = ToQColor(color | 0xFF000000u);
  int h = 0;
  int s = 0;
  int v = 0;
  c.getHsv(&h, &s, &v);
  // A grey has no hue: keep the one shown.
  if (h >= 0) m_nCurH = h;
  m_nCurS = s;
  m_nCurB = v;
  Invalidate();
}

void CColorPaletteUI::SetPalletHeight(int height) {
  m_nPalletHeight = std::clamp(height, 1, 2000);
  Invalidate();
}

void CColorPaletteUI::SetBarHeight(int height) {
  m_nBarHeight = std::clamp(height, 1, 200);
  Invalidate();
}

// The field gives up height so that the bar and a gap of 4 still fit. With an item height of 100
// and a bar of 12, the field gets min(200, 84) = 84 and the bar runs from 88 to 100.
RECT CColorPaletteUI::PalletRect() const {
  const int h = std::min(m_nPalletHeight, std::max(0, m_rcItem.Height() - m_nBarHeight - 4));
  return {m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top + h};
}

RECT CColorPaletteUI::BarRect() const {
  const RECT p = PalletRect();
  return {m_rcItem.left, p.bottom + 4, m_rcItem.right,
          std::min(m_rcItem.bottom, p.bottom + 4 + m_nBarHeight)};
}

// Positions outside the area are clamped to its edge, so a drag may leave the control. On a bar
// 201 wide, an offset of 100 gives 100 * 255 / 200 = 127. In the field the top row is saturation
// 255 and the bottom row 0.
void CColorPaletteUI::PickAt(POINT pt) {
  if (m_bDragBar) {
    const RECT bar = BarRect();
    const int x = std::clamp(pt.x, bar.left, bar.right - 1);
    m_nCurB = bar.Width() > 1 ? (x - bar.left) * 255 / (bar.Width() - 1) : 255;
  } else {
    const RECT p = PalletRect();
    const int x = std::clamp(pt.x, p.left, p.right - 1);
    const int y = std::clamp(pt.y, p.top, p.bottom - 1);
    m_nCurH = p.Width() > 1 ? (x - p.left) * 359 / (p.Width() - 1) : 0;
    m_nCurS = p.Height() > 1 ? 255 - (y - p.top) * 255 / (p.Height() - 1) : 255;
  }
  Invalidate();
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        // The choice holds until the next press, so a drag begun in the field never jumps to the
        // bar. A press in the gap below the field counts as the bar.
        m_bDragBar = !PalletRect().Contains(event.ptMouse) && event.ptMouse.y >= PalletRect().bottom;
        m_uButtonState |= UISTATE_CAPTURED;
        PickAt(event.ptMouse);
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) PickAt(event.ptMouse);
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        PickAt(event.ptMouse);
        // Sent on release only; moves during the drag just repaint.
        if (m_pManager != nullptr)
          m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED, GetSelectColor(), 0);
      }
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (name.CompareNoCase(u"palletheight") == 0) {
    SetPalletHeight(attr::ParseInt(value));
  } else if (name.CompareNoCase(u"barheight") == 0) {
    SetBarHeight(attr::ParseInt(value));
  } else if (name.CompareNoCase(u"thumbimage") == 0) {
    m_sThumbImage = value;
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CColorPaletteUI::PaintBkImage(CPaintContext& ctx) {
  QPainter& p = ctx.painter;
  const RECT pr = PalletRect();
  if (!pr.IsEmpty()) {
    // Hue across, saturation down, at the current brightness.
    QLinearGradient hue(pr.left, 0, pr.right, 0);
    // Seven stops, 60 degrees apart; the last wraps from 360 to 0, so both ends are red.
    for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, m_nCurB));
    p.fillRect(ToQRect(pr), hue);
    QLinearGradient sat(0, pr.top, 0, pr.bottom);
    // In HSV a saturation of 0 is a grey as bright as the colour, so fading that grey in from top
    // to bottom lowers the saturation.
    sat.setColorAt(0, QColor(m_nCurB, m_nCurB, m_nCurB, 0));
    sat.setColorAt(1, QColor(m_nCurB, m_nCurB, m_nCurB, 255));
    p.fillRect(ToQRect(pr), sat);
    const int x = pr.left + (pr.Width() - 1) * m_nCurH / 359;
    const int y = pr.top + (pr.Height() - 1) * (255 - m_nCurS) / 255;
    // The picture's dest is relative to the item, a box of 10 by 10 around the marker. Without a
    // picture, or when it cannot be drawn, a white and a black ring are used, which show on light
    // and dark colours alike.
    if (m_sThumbImage.IsEmpty() ||
        !detail::DrawImageString(
            ctx, m_rcItem, m_sThumbImage,
            CDuiString::Formatted(u"dest='%d,%d,%d,%d'", x - m_rcItem.left - 5, y - m_rcItem.top - 5,
                                  x - m_rcItem.left + 5, y - m_rcItem.top + 5))) {
      p.save();
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::white, 2));
      p.drawEllipse(QPointF(x, y), 5, 5);
      p.setPen(QPen(Qt::black, 1));
      p.drawEllipse(QPointF(x, y), 6.5, 6.5);
      p.restore();
    }
  }
  const RECT br = BarRect();
  if (!br.IsEmpty()) {
    QLinearGradient bright(br.left, 0, br.right, 0);
    bright.setColorAt(0, Qt::black);
    // The right end is the current hue and saturation at full brightness, matching the 255 that
    // PickAt gives there.
    bright.setColorAt(1, QColor::fromHsv(m_nCurH, m_nCurS, 255));
    p.fillRect(ToQRect(br), bright);
    const int x = br.left + (br.Width() - 1) * m_nCurB / 255;
    p.save();
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x - 3, br.top - 1, 6, br.Height() + 2));
    p.restore();
  }
}

}  // namespace zorv
