/*
 * Draws the skin pictures from a JSON description and writes them as PNG files below an output
 * folder. Generate walks the palettes, whose keys are also the set folders, and draws the sheets
 * and pictures of each set, then the shared pictures. A sheet takes its size, control rectangles
 * and file names from a position file: DrawSheets makes one background and one transparent image
 * per State, which DrawControl fills. Save encodes an image and records its relative path. The
 * first failure ends the run: helpers set the error and return false, while bad JSON or colours
 * throw and are caught in Generate.
 */
#include "SkinPaint.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/AtomicFile.h"
#include "ui/ContainerLayout.h"

namespace zorv::skinpaint {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Reads RRGGBB or AARRGGBB, with or without a leading '#'. Only six digits mean an opaque colour;
// otherwise alpha is taken from the top byte, so "#803366FF" gives red 0x33, green 0x66, blue 0xFF
// and alpha 0x80. Text that does not start with a hex number makes std::stoul throw, which
// Generate reports.
QColor ParseColor(const std::string& text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  const unsigned long v = std::stoul(hex, nullptr, 16);
  if (hex.size() == 6)
    return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
  return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF), static_cast<int>((v >> 24) & 0xFF));
}

// A colour by palette key or written out.
QColor Color(const json& palette, const std::string& keyOrColor) {
  // The '#' decides: without it the text is taken as a palette key, and at() throws if the palette
  // has no such key. The palette's own values may leave the '#' out, as ParseColor accepts both.
  if (!keyOrColor.empty() && keyOrColor[0] == '#') return ParseColor(keyOrColor);
  return ParseColor(palette.at(keyOrColor).get<std::string>());
}

// A size below 1 is raised to 1, because a QImage without pixels is null and cannot be painted on.
// The fill is needed since a new QImage starts with undefined pixels, and whatever is not drawn
// later must stay transparent.
QImage Canvas(int w, int h) {
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

void Prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---- icons, drawn on a 24 × 24 grid ----------------------------------------------------------

QPen Stroke(const QColor& c, double width = 2.0) {
  // The width is in the units of the painter's current scale. Inside DrawIcon that is the 24-unit
  // grid, so a width of 2 in an 18-pixel box comes out as 1.5 pixels.
  QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

// The macro page's icons: action kinds and states, its buttons and the tree's folders.
bool DrawMacroIcon(QPainter& p, const std::string& name, const QColor& c) {
  // The grid transform, the stroke pen and the empty brush are already set by DrawIcon, which also
  // restores the painter afterwards, so a branch may change pen and brush freely.
  if (name == "plus") {
    p.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
  } else if (name == "folderPlus") {
    // The first point is repeated at the end because drawPolyline does not close its line.
    p.drawPolyline(QPolygonF({QPointF(3.5, 18.5), QPointF(3.5, 6), QPointF(9, 6), QPointF(11, 8.5),
                              QPointF(20.5, 8.5), QPointF(20.5, 18.5), QPointF(3.5, 18.5)}));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.drawLine(QPointF(9.2, 13.7), QPointF(14.8, 13.7));
  } else if (name == "trash") {
    p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(14.5, 7)}));
    p.drawPolyline(QPolygonF({QPointF(6.5, 7), QPointF(7.5, 19.5), QPointF(16.5, 19.5), QPointF(17.5, 7)}));
  } else if (name == "record") {
    p.drawEllipse(QPointF(12, 12), 8, 8);
    // The ring needs the pen and the dot needs the brush, so the switch has to come between the
    // two ellipses.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
  } else if (name == "mouse") {
    p.drawRoundedRect(QRectF(6.5, 3.5, 11, 17), 5.5, 5.5);
    p.drawLine(QPointF(12, 3.5), QPointF(12, 9.5));
    p.drawLine(QPointF(6.5, 9.5), QPointF(17.5, 9.5));
  } else if (name == "move") {
    p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(12, 3.5), QPointF(14.5, 6)}));
    p.drawPolyline(QPolygonF({QPointF(9.5, 18), QPointF(12, 20.5), QPointF(14.5, 18)}));
    p.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(3.5, 12), QPointF(6, 14.5)}));
    p.drawPolyline(QPolygonF({QPointF(18, 9.5), QPointF(20.5, 12), QPointF(18, 14.5)}));
  } else if (name == "keyDown" || name == "keyUp") {
    const bool down = name == "keyDown";
    p.drawLine(QPointF(12, 4.5), QPointF(12, 16));
    if (down) {
      p.drawPolyline(QPolygonF({QPointF(7.5, 11.5), QPointF(12, 16), QPointF(16.5, 11.5)}));
    } else {
      p.drawPolyline(QPolygonF({QPointF(7.5, 9), QPointF(12, 4.5), QPointF(16.5, 9)}));
    }
    p.drawLine(QPointF(6, 19.5), QPointF(18, 19.5));
  } else if (name == "arrowUpLeft" || name == "arrowDownLeft" || name == "arrowUpRight" || name == "arrowDownRight") {
    // The direction is read from the name, and y grows downwards, so "Up" is -1. For
    // "arrowUpRight" dx is 1 and dy is -1: the shaft runs from (6, 18) to the tip at (18.5, 5.5),
    // and the head's arms end at (11.5, 5.5) and (18.5, 12.5).
    const double dx = name.find("Left") != std::string::npos ? -1 : 1;
    const double dy = name.find("Up") != std::string::npos ? -1 : 1;
    const QPointF tip(12 + dx * 6.5, 12 + dy * 6.5);
    p.drawLine(QPointF(12 - dx * 6, 12 - dy * 6), tip);
    p.drawPolyline(QPolygonF({QPointF(tip.x() - dx * 7, tip.y()), tip, QPointF(tip.x(), tip.y() - dy * 7)}));
  } else if (name == "pencil") {
    p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(5.8, 15.2), QPointF(15.5, 5.5), QPointF(18.5, 8.5),
                             QPointF(8.8, 18.2)}));
    p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
  } else if (name == "chevronRight") {
    p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)}));
  } else {
    return false;
  }
  return true;
}

// Maps the 24-unit grid onto the box, so a box of 30 by 30 at (10, 10) puts grid point (12, 12) at
// (25, 25). Width and height are scaled separately, so a box that is not square stretches the
// icon. Pen, brush and transform are saved and restored, so the caller's painter is unchanged
// afterwards.
void DrawIcon(QPainter& p, const QRectF& box, const std::string& name, const QColor& c) {
  p.save();
  Prepare(p);
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  p.setPen(Stroke(c));
  p.setBrush(Qt::NoBrush);
  if (name == "close") {
    p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
    p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
  } else if (name == "minimize") {
    p.drawLine(QPointF(6, 12.5), QPointF(18, 12.5));
  } else if (name == "gear") {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Disc and teeth are joined into one path and the hole is cut out of it, so the middle stays
    // transparent. A tooth is placed around the origin, turned, then moved to the centre; it
    // reaches inwards to radius 5, inside the disc of 6.5, so no gap appears.
    QPainterPath gear;
    gear.addEllipse(QPointF(12, 12), 6.5, 6.5);
    for (int i = 0; i < 8; ++i) {
      QTransform t;
      t.translate(12, 12);
      t.rotate(i * 45.0);
      QPainterPath tooth;
      tooth.addRoundedRect(QRectF(-1.8, -9.5, 3.6, 4.5), 1, 1);
      gear = gear.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 12), 2.8, 2.8);
    p.drawPath(gear.subtracted(hole));
  } else if (name == "theme") {
    p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath half;
    half.moveTo(12, 4.5);
    // Qt counts angles counter-clockwise from three o'clock, so starting at 90 with a sweep of
    // -180 runs from the top over the right side to the bottom and fills the right half.
    half.arcTo(QRectF(4.5, 4.5, 15, 15), 90, -180);
    half.closeSubpath();
    p.drawPath(half);
  } else if (name == "moon") {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 7.5, 7.5);
    QPainterPath bite;
    bite.addEllipse(QPointF(16, 8.5), 6.5, 6.5);
    // The crescent is what remains of the disc after a smaller one, shifted to the upper right, is
    // cut away, so the cut is transparent and works on any background.
    p.drawPath(disc.subtracted(bite));
  } else if (name == "info") {
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 7.8), 1.3, 1.3);
  } else if (name == "warning") {
    QPainterPath triangle;
    triangle.moveTo(12, 3.5);
    triangle.lineTo(21, 19.5);
    triangle.lineTo(3, 19.5);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9), QPointF(12, 13.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16.6), 1.3, 1.3);
  } else if (name == "error") {
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(15, 9), QPointF(9, 15));
  } else if (name == "question") {
    p.drawEllipse(QPointF(12, 12), 8, 8);
    QPainterPath hook;
    hook.moveTo(9.6, 9.6);
    hook.cubicTo(9.6, 6.8, 14.6, 6.8, 14.6, 9.6);
    hook.cubicTo(14.6, 11.6, 12, 11.6, 12, 13.8);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16.6), 1.3, 1.3);
  } else if (name == "macro") {
    p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(10, 8.8), QPointF(15.5, 12), QPointF(10, 15.2)}));
  } else if (name == "back") {
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
    p.drawPolyline(QPolygonF({QPointF(11, 6.5), QPointF(5.5, 12), QPointF(11, 17.5)}));
  } else if (name == "keyboard") {
    p.drawRoundedRect(QRectF(2.5, 6.5, 19, 11), 2, 2);
    p.setPen(Stroke(c, 1.6));
    // A point takes the shape of the pen's round cap, so the pen width of 1.6 is the diameter of
    // these dots.
    for (int i = 0; i < 4; ++i) p.drawPoint(QPointF(6.5 + i * 3.7, 10));
    p.drawLine(QPointF(7.5, 14), QPointF(16.5, 14));
  } else if (name == "unplugged") {
    p.drawRoundedRect(QRectF(8, 9, 8, 7), 1.5, 1.5);
    p.drawLine(QPointF(10, 5.5), QPointF(10, 9));
    p.drawLine(QPointF(14, 5.5), QPointF(14, 9));
    p.drawLine(QPointF(12, 16), QPointF(12, 19.5));
    p.drawLine(QPointF(4.5, 19.5), QPointF(19.5, 4.5));
  } else if (name == "usb") {
    p.drawLine(QPointF(12, 4.5), QPointF(12, 17));
    p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(12, 4.5), QPointF(14.5, 7)}));
    p.drawPolyline(QPolygonF({QPointF(12, 14), QPointF(7, 11.5), QPointF(7, 9)}));
    p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(17, 9.5), QPointF(17, 7.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 18.5), 2.2, 2.2);
    p.drawEllipse(QPointF(7, 8.2), 1.4, 1.4);
    p.drawRect(QRectF(15.8, 5.5, 2.4, 2.4));
  } else if (name == "bluetooth") {
    p.drawPolyline(QPolygonF({QPointF(7, 8), QPointF(16.5, 15.5), QPointF(12, 19.5), QPointF(12, 4.5),
                              QPointF(16.5, 8.5), QPointF(7, 16)}));
  } else if (name == "wireless" || name == "wireless_off") {
    // drawArc takes sixteenths of a degree: the arcs start at 45 degrees and span 90, the top
    // quarter of the circle. Both rectangles have their centre at (12, 14), which keeps the arcs
    // concentric.
    p.drawArc(QRectF(3, 5, 18, 18), 45 * 16, 90 * 16);
    p.drawArc(QRectF(6.5, 8.5, 11, 11), 45 * 16, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 17), 2, 2);
    if (name == "wireless_off") {
      // The pen was switched off for the dot, so the stroke through the icon needs it set again.
      p.setPen(Stroke(c));
      p.drawLine(QPointF(5, 20), QPointF(19, 4));
    }
  } else if (name == "bolt") {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(6, 13.5), QPointF(11.5, 13.5), QPointF(10, 21.5),
                             QPointF(18, 10), QPointF(12.5, 10)}));
  } else if (name == "more") {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(6 + i * 6, 12), 1.8, 1.8);
  } else if (name == "chevron") {
    p.drawPolyline(QPolygonF({QPointF(8, 10), QPointF(12, 14), QPointF(16, 10)}));
  } else if (name == "box") {
    p.setPen(Stroke(c, 1.8));
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 4, 4);
  } else if (name == "boxChecked") {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4.5, 4.5);
    // The tick is white whatever colour is passed in; that colour fills only the box behind it.
    p.setPen(Stroke(Qt::white, 2.4));
    p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
  } else if (name == "radio") {
    p.setPen(Stroke(c, 1.8));
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
  } else if (name == "palette") {
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 8.5, 8);
    QPainterPath hole;
    hole.addEllipse(QPointF(15.5, 15.5), 2, 2);
    p.drawPath(disc.subtracted(hole));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (const QPointF& dot : {QPointF(8.5, 10), QPointF(12, 7.5), QPointF(15.5, 10)})
      p.drawEllipse(dot, 1.4, 1.4);
  } else if (name == "sun") {
    p.drawEllipse(QPointF(12, 12), 4, 4);
    for (int i = 0; i < 8; ++i) {
      QTransform t;
      t.translate(12, 12);
      t.rotate(i * 45.0);
      p.drawLine(t.map(QPointF(0, -7)), t.map(QPointF(0, -9.5)));
    }
  } else if (name == "speed") {
    // The upper half of a circle around (12, 14), which is also where the needle starts.
    p.drawArc(QRectF(3.5, 5.5, 17, 17), 0, 180 * 16);
    p.drawLine(QPointF(12, 14), QPointF(16.5, 9));
  } else if (name == "direction") {
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(4, 12), QPointF(7.5, 15.5)}));
    p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
  } else if (name == "radioChecked") {
    p.setPen(Stroke(c, 1.8));
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
  } else {
    // The result is not used: a name that neither function knows leaves the box empty and is not
    // reported as an error.
    DrawMacroIcon(p, name, c);
  }
  p.restore();
}

// The program's mark: a rounded square with a zigzag through it.
void DrawLogo(QPainter& p, const QRectF& box, const QColor& fill, const QColor& mark) {
  p.save();
  Prepare(p);
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  // The gradient is given in grid units, after the scaling, so it runs from corner to corner at
  // any logo size.
  QLinearGradient g(0, 0, 24, 24);
  g.setColorAt(0, fill.lighter(125));
  g.setColorAt(1, fill);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, 22, 22), 6, 6);
  p.setPen(QPen(mark, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(7, 7.5), QPointF(17, 7.5), QPointF(7, 16.5), QPointF(17, 16.5)}));
  p.restore();
}

// ---- looks of controls -----------------------------------------------------------------------

enum class State { Normal, Over, Down };

// What the description says about one control, filled by ParseLook and used for all three state
// images. The kind selects the branch in DrawControl; icon and hot are read only by the kinds that
// need them.
struct Look {
  // "icon", "pill", "logo", "picture", "check", "mark", "tab", "button", "primary", "key", "stage",
  // "keycap", "segment", "plate"
  std::string kind;
  std::string icon;
  std::string hot;     // palette key of the hovered face ("hot" by default)
  bool fixed = false;  // the same in every state
};

// Each key is optional and falls back to the default given here. A key that is present with the
// wrong JSON type throws, which ends the run in Generate.
Look ParseLook(const json& j) {
  Look l;
  l.kind = j.value("look", "icon");
  l.icon = j.value("icon", "");
  l.hot = j.value("hot", "hot");
  l.fixed = j.value("static", false);
  return l;
}

// Draws one control into the image of one state and leaves the rest transparent, so that the
// background picture shows through. The kinds are tried in turn, and one that matches none of them
// draws nothing. Text is not part of the picture.
void DrawControl(QPainter& p, const QRectF& r, const Look& look, State state, const json& palette) {
  Prepare(p);
  if (look.fixed) state = State::Normal;
  // These two colours are looked up before the kind is known, so a palette must hold "icon" and
  // "iconHot" even if its sheets draw only logos.
  const QColor icon = Color(palette, "icon");
  const QColor iconHot = Color(palette, "iconHot");
  if (look.kind == "logo") {
    DrawLogo(p, r, Color(palette, "accent"), QColor(Qt::white));
    return;
  }
  const double side = std::min(r.width(), r.height());
  if (look.kind == "icon") {
    QColor c = icon;
    if (state != State::Normal) {
      QColor face = Color(palette, look.hot);
      // With the default "hot" face the pressed state has its own palette colour. Any other face
      // colour is darkened instead and takes a white icon, so a description needs to name just one
      // extra key for it.
      if (state == State::Down) face = look.hot == "hot" ? Color(palette, "pressed") : face.darker(120);
      p.setPen(Qt::NoPen);
      p.setBrush(face);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
      c = look.hot == "hot" ? iconHot : QColor(Qt::white);
    }
    // The shorter side sets the icon size, so it stays square: a control of 40 by 30 gets an icon
    // of 18.6 in its middle.
    const double s = side * 0.62;
    DrawIcon(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), look.icon, c);
    return;
  }
  if (look.kind == "pill") {
    // A rounded button with an icon at its left; the control writes its text.
    const QRectF body = r.adjusted(1, 1, -1, -1);
    QColor c = icon;
    if (state == State::Normal) {
      p.setPen(QPen(Color(palette, "line"), 1.2));
      p.setBrush(Qt::NoBrush);
    } else if (state == State::Over) {
      p.setPen(Qt::NoPen);
      p.setBrush(Color(palette, "hot"));
      c = iconHot;
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(Color(palette, "accent"));
      c = QColor(Qt::white);
    }
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    // The icon grows with the control up to 18 pixels: a height of 28 gives 15.4, a height of 40
    // stops at 18. Its left edge stays 12 pixels from the control's edge.
    const double s = std::min(18.0, side * 0.55);
    DrawIcon(p, QRectF(r.left() + 12, r.center().y() - s / 2, s, s), look.icon, c);
    return;
  }
  if (look.kind == "field") {
    // A drop-down field: a rounded frame with the icon at its right; the control writes its text.
    const QRectF body = r.adjusted(1, 1, -1, -1);
    p.setPen(QPen(Color(palette, state == State::Normal ? "line" : "accent"), 1.2));
    p.setBrush(Color(palette, state == State::Down ? "pressed" : state == State::Over ? "hot" : "window"));
    p.drawRoundedRect(body, 6, 6);
    const double s = std::min(18.0, side * 0.55);
    DrawIcon(p, QRectF(r.right() - 12 - s, r.center().y() - s / 2, s, s), look.icon,
             state == State::Normal ? icon : iconHot);
    return;
  }
  if (look.kind == "swatch") {
    // A frame around the colour that the control paints itself.
    p.setBrush(Qt::NoBrush);
    p.setPen(
        QPen(Color(palette, state == State::Normal ? "line" : "accent"), state == State::Normal ? 2.0 : 3.0));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    return;
  }
  if (look.kind == "check" || look.kind == "radio") {
    // The pressed sheet is also the selected picture: it carries the mark.
    const bool box = look.kind == "check";
    // Hovering changes only the colour and keeps the empty mark; the filled mark appears in the
    // Down image alone.
    const char* mark = state == State::Down ? (box ? "boxChecked" : "radioChecked") : (box ? "box" : "radio");
    DrawIcon(p, r, mark, Color(palette, state == State::Normal ? "muted" : "accent"));
    return;
  }
  if (look.kind == "checkText") {
    // A check box at the left of the control; the control writes its text beside it.
    const double s = std::min(18.0, side);
    const QRectF box(r.left() + 1, r.center().y() - s / 2, s, s);
    if (state == State::Down) {
      DrawIcon(p, box, "boxChecked", Color(palette, "accent"));
    } else {
      DrawIcon(p, box, "box", state == State::Over ? iconHot : Color(palette, "muted"));
    }
    return;
  }
  if (look.kind == "mark") {
    // A point on the mouse picture: a ring, filled when the key is chosen.
    const double radius = side / 2 - 2;
    const QColor accent = Color(palette, "accent");
    p.setBrush(Color(palette, "window"));
    p.setPen(QPen(state == State::Normal ? Color(palette, "muted") : accent, 2));
    p.drawEllipse(r.center(), radius, radius);
    // The inner dot tells hovered from chosen. For a control of 20 by 20 the ring's radius is 8,
    // and the dot's is 2.8 when hovered and 4.8 when chosen.
    if (state != State::Normal) {
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(r.center(), radius * (state == State::Down ? 0.6 : 0.35),
                    radius * (state == State::Down ? 0.6 : 0.35));
    }
    return;
  }
  if (look.kind == "combo") {
    // A drop-down field with its arrow at the right; the control writes the chosen text.
    const QRectF body = r.adjusted(1, 1, -1, -1);
    // The pressed field differs from the normal one only by its accent frame; the "hot" face
    // belongs to hovering alone.
    p.setPen(QPen(state == State::Normal ? Color(palette, "line") : Color(palette, "accent"), 1.2));
    p.setBrush(state == State::Over ? Color(palette, "hot") : Color(palette, "bar"));
    p.drawRoundedRect(body, 8, 8);
    const double s = std::min(20.0, side * 0.6);
    DrawIcon(p, QRectF(r.right() - s - 10, r.center().y() - s / 2, s, s), "chevron", icon);
    return;
  }
  if (look.kind == "tab") {
    // A page tab: the text is the control's; an accent bar under the chosen one.
    if (state == State::Over) {
      // A tab in the normal state draws nothing, so the background shows. The hovered face ends 4
      // pixels above the bottom, clear of the 3 pixels where the chosen tab has its bar.
      p.setPen(Qt::NoPen);
      p.setBrush(Color(palette, "hot"));
      p.drawRoundedRect(r.adjusted(1, 1, -1, -4), 6, 6);
    } else if (state == State::Down) {
      p.fillRect(QRectF(r.left() + 10, r.bottom() - 3, r.width() - 20, 3), Color(palette, "accent"));
    }
    return;
  }
  if (look.kind == "button" || look.kind == "primary" || look.kind == "key" || look.kind == "stage") {
    // A rounded button face; the control writes its text.
    const QRectF body = r.adjusted(1, 1, -1, -1);
    const double radius = look.kind == "key" ? body.height() / 2 : 7;
    const QColor accent = Color(palette, "accent");
    QColor fill = look.kind == "primary" ? accent : Color(palette, "bar");
    QColor border = Color(palette, "line");
    if (state == State::Over) {
      fill = look.kind == "primary" ? accent.lighter(115) : Color(palette, "hot");
    } else if (state == State::Down) {
      // When pressed, "primary" darkens its accent, "button" takes the palette's pressed colour,
      // and the remaining two, "key" and "stage", turn to the accent.
      fill = look.kind == "primary"  ? accent.darker(115)
             : look.kind == "button" ? Color(palette, "pressed")
                                     : accent;
      border = look.kind == "key" ? accent.lighter(130) : border;
    }
    // "primary" has no frame in any state, and "key" and "stage" lose theirs when pressed;
    // "button" keeps its frame throughout.
    p.setPen(look.kind == "primary" || (state == State::Down && look.kind != "button") ? QPen(Qt::NoPen)
                                                                                       : QPen(border, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);
    return;
  }
  if (look.kind == "keycap" || look.kind == "segment") {
    // A key cap (a raised face with a darker lower edge) or a flat rounded choice; the
    // control writes its text. The pressed face is also the selected one.
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = look.kind == "keycap" ? 4 : 6;
    if (look.kind == "keycap") {
      const QColor face = state == State::Normal ? Color(palette, "hot")
                          : state == State::Over ? Color(palette, "pressed")
                                                 : Color(palette, "accent");
      p.setPen(Qt::NoPen);
      // The darker shape is drawn first over the full body, then the face, 2 pixels shorter, on
      // top of it. What stays visible at the bottom is the cap's lower edge, so the order matters.
      p.setBrush(face.darker(135));
      p.drawRoundedRect(body, radius, radius);
      p.setBrush(face);
      p.drawRoundedRect(body.adjusted(0, 0, 0, -2), radius, radius);
      return;
    }
    if (state == State::Normal) {
      p.setPen(QPen(Color(palette, "line"), 1.2));
      p.setBrush(Qt::NoBrush);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(state == State::Over ? Color(palette, "hot") : Color(palette, "accent"));
    }
    p.drawRoundedRect(body, radius, radius);
    return;
  }
  if (look.kind == "plate") {
    // The body of a keyboard under its keys.
    const QRectF body = r.adjusted(1, 1, -1, -1);
    p.setPen(QPen(Color(palette, "line"), 1.5));
    // The gradient is tied to the body's own top and bottom, so a plate of any height runs through
    // the full range. The state is not consulted, which makes the plate the same in all three
    // images.
    QLinearGradient g(0, body.top(), 0, body.bottom());
    g.setColorAt(0, Color(palette, "bar"));
    g.setColorAt(1, Color(palette, "bar2"));
    p.setBrush(g);
    p.drawRoundedRect(body, 12, 12);
    return;
  }
  // This kind ignores the state as well: the icon has the muted colour in all three images.
  if (look.kind == "picture") {
    const double s = side * 0.8;
    DrawIcon(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), look.icon,
             Color(palette, "muted"));
  }
}

// The mouse seen from above, filling its rectangle: two main buttons, the wheel, a button
// behind the wheel, two side buttons on the left and a bottom button.
void DrawMouse(QPainter& p, const QRectF& r, const json& palette) {
  // All coordinates below are on a grid of 180 by 380 that is stretched to the rectangle. At 90 by
  // 190 everything is halved, and the wheel of 20 by 54 becomes 10 by 27. Another ratio of width
  // to height distorts the shape.
  p.save();
  Prepare(p);
  p.translate(r.topLeft());
  p.scale(r.width() / 180.0, r.height() / 380.0);
  QPainterPath body;
  // Four curves run clockwise from the top middle and end where they began. The right and left
  // sides mirror each other around x = 90, so a change to one needs the matching change to the
  // other.
  body.moveTo(90, 4);
  body.cubicTo(150, 4, 176, 60, 176, 150);
  body.cubicTo(176, 270, 160, 376, 90, 376);
  body.cubicTo(20, 376, 4, 270, 4, 150);
  body.cubicTo(4, 60, 30, 4, 90, 4);
  QLinearGradient g(0, 0, 180, 380);
  g.setColorAt(0, Color(palette, "bar").lighter(112));
  g.setColorAt(1, Color(palette, "bar2"));
  p.setPen(QPen(Color(palette, "line"), 2.5));
  p.setBrush(g);
  p.drawPath(body);
  const QPen seam(Color(palette, "line"), 2, Qt::SolidLine, Qt::RoundCap);
  p.setPen(seam);
  // The seam stops at 46, just above the wheel, which begins at 48.
  p.drawLine(QPointF(90, 6), QPointF(90, 46));
  // The lambda only builds the path and is called on the spot. The body's gradient is still the
  // brush here, and drawPath fills an open curve too, so the filled area blends into the body; a
  // different brush set earlier would show as a patch.
  p.drawPath([] {
    QPainterPath split;
    split.moveTo(6, 176);
    split.cubicTo(50, 190, 130, 190, 174, 176);
    return split;
  }());
  // The wheel, the DPI button behind it and the profile button.
  p.setBrush(Color(palette, "pressed"));
  p.drawRoundedRect(QRectF(80, 48, 20, 54), 10, 10);
  p.setBrush(Color(palette, "hot"));
  p.drawRoundedRect(QRectF(82, 110, 16, 22), 6, 6);
  p.drawEllipse(QPointF(90, 152), 8, 8);
  // Side buttons.
  p.drawRoundedRect(QRectF(-2, 200, 12, 36), 5, 5);
  // The side buttons start at x = -2, so they stand out two grid units beyond the left edge of the
  // rectangle. The area around it has to leave room for that.
  p.drawRoundedRect(QRectF(-2, 244, 12, 36), 5, 5);
  // The bottom button and the light strip.
  p.drawEllipse(QPointF(90, 300), 9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(Color(palette, "accent"));
  // The strip is drawn partly transparent, so the body's shading tints the accent colour.
  p.setOpacity(0.55);
  p.drawRoundedRect(QRectF(70, 338, 40, 6), 3, 3);
  p.setOpacity(1);
  p.restore();
}

// The rectangle is given as x, y, width and height for all kinds. A missing key or a short array
// throws, while a kind that is not listed here draws nothing.
void DrawFigure(QPainter& p, const json& figure, const json& palette) {
  Prepare(p);
  const std::string kind = figure.at("figure").get<std::string>();
  const json& v = figure.at("rect");
  const QRectF r(v.at(0).get<double>(), v.at(1).get<double>(), v.at(2).get<double>(), v.at(3).get<double>());
  if (kind == "card") {
    p.setPen(QPen(Color(palette, "line"), 1));
    p.setBrush(Color(palette, "bar"));
    // The inset of half a pixel puts the centre of the 1-pixel frame on pixel centres, so with
    // whole coordinates the straight edges stay sharp under antialiasing.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  } else if (kind == "rule") {
    p.fillRect(r, Color(palette, "line"));
  } else if (kind == "mouse") {
    DrawMouse(p, r, palette);
  } else if (kind == "line") {
    // From the left (x, y) to (x + w, y + h), with an elbow at the end.
    p.setPen(QPen(Color(palette, "line"), 1.5));
    p.setBrush(Qt::NoBrush);
    // The line runs level for 60 percent of the width and then slants to the end. With the
    // rectangle 100, 50, 200, 40 it goes from (100, 50) over (220, 50) to (300, 90). A negative
    // height leads it upwards, since QRectF keeps the sign.
    const double elbow = r.left() + r.width() * 0.6;
    p.drawPolyline(QPolygonF({r.topLeft(), QPointF(elbow, r.top()), r.bottomRight()}));
  }
}

// A lighting mode's preview: a small mouse with its light.
void DrawLedPreview(QPainter& p, const QRectF& box, int mode) {
  // The glow is painted first, so the mouse drawn afterwards covers its middle and only the light
  // around the body remains visible; the strip comes last.
  p.save();
  Prepare(p);
  // The mouse is sized by the height of the box alone and centred: a height of 100 gives a body of
  // 44 by 84 and a glow with radius 50. A box narrower than it is high cuts the glow off at the
  // sides.
  const QRectF mouse(box.center().x() - box.height() * 0.22, box.top() + box.height() * 0.08,
                     box.height() * 0.44, box.height() * 0.84);
  const QPointF glowAt = box.center();
  const double reach = box.height() * 0.5;
  // The hue wraps at 360, so callers can add offsets freely; 410 becomes 50.
  const auto hue = [](int h, int alpha) { return QColor::fromHsv(h % 360, 220, 255, alpha); };
  if (mode <= 7) {
    QRadialGradient glow(glowAt, reach);
    switch (mode) {
      case 0:  // static
        glow.setColorAt(0, hue(0, 200));
        break;
      case 1:  // breathing
        glow.setColorAt(0, hue(210, 220));
        glow.setColorAt(0.45, hue(210, 60));
        glow.setColorAt(0.7, hue(210, 120));
        break;
      case 4:  // reactive
        glow.setColorAt(0, QColor(255, 255, 255, 230));
        glow.setColorAt(0.3, hue(30, 160));
        break;
      case 5:  // ripple
        for (int i = 0; i < 4; ++i) {
          // Four rings: the bright stops lie at 0, 0.24, 0.48 and 0.72 with alpha 200, 160, 120
          // and 80, and each is followed 0.12 further out by a nearly clear one. The last falls at
          // 0.84, still inside the outer stop at 1.
          glow.setColorAt(i * 0.24, hue(160, 200 - i * 40));
          glow.setColorAt(i * 0.24 + 0.12, hue(160, 20));
        }
        break;
      case 7:  // off
        glow.setColorAt(0, QColor(0, 0, 0, 0));
        break;
      default:
        // Modes 2, 3 and 6 come here. The seven stops go once around the colour circle, shifted by
        // the mode: for mode 2 the hues are 50, 110 and so on up to 410, which wraps to 50, while
        // alpha falls from 210 to 60.
        for (int i = 0; i <= 6; ++i) glow.setColorAt(i / 6.0, hue(i * 60 + mode * 25, 210 - i * 25));
        break;
    }
    // This has to follow the switch: the rainbow modes have already set a stop at 1, and setting
    // it again replaces it. The glow then fades out at its rim and does not end in a hard edge.
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glowAt, reach, reach);
  }
  QPainterPath body;
  body.addRoundedRect(mouse, mouse.width() / 2, mouse.width() / 2);
  p.setPen(QPen(QColor(0x8A, 0x93, 0xA0), 2));
  p.setBrush(QColor(0x26, 0x2A, 0x32));
  p.drawPath(body);
  p.drawLine(QPointF(mouse.center().x(), mouse.top() + 2),
             QPointF(mouse.center().x(), mouse.top() + mouse.height() * 0.3));
  // One hue for each of the modes 0 to 6. Mode 7 and above take the grey and do not read the
  // table. The entries of modes 2, 3 and 6 only keep the positions, because the rainbow is painted
  // for them instead.
  static constexpr int kStripHue[] = {0, 210, 0, 0, 30, 160, 0};
  const QColor strip = mode >= 7 ? QColor(0x44, 0x4A, 0x55) : hue(kStripHue[mode], 255);
  if (mode == 2 || mode == 3 || mode == 6) {
    QLinearGradient rainbow(mouse.left(), 0, mouse.right(), 0);
    // Five stops at hues 0, 80, 160, 240 and 320, so the strip ends before red comes round again.
    for (int i = 0; i <= 4; ++i) rainbow.setColorAt(i / 4.0, hue(i * 80, 255));
    p.setBrush(rainbow);
  } else {
    p.setBrush(strip);
  }
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(mouse.left() + mouse.width() * 0.2, mouse.bottom() - mouse.height() * 0.18,
                           mouse.width() * 0.6, mouse.height() * 0.05),
                    2, 2);
  p.restore();
}

// "bar" is the one special style, a gradient with a line one pixel high along the bottom. Any
// other style is taken as a colour, either a palette key or a value that starts with '#'.
void DrawBackground(QPainter& p, const QRectF& r, const std::string& style, const json& palette) {
  Prepare(p);
  if (style == "bar") {
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, Color(palette, "bar"));
    g.setColorAt(1, Color(palette, "bar2"));
    p.fillRect(r, g);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), Color(palette, "line"));
  } else {
    p.fillRect(r, Color(palette, style));
  }
}

bool Save(const QImage& img, const fs::path& outRoot, const fs::path& rel, Result& result) {
  const fs::path target = outRoot / rel;
  std::error_code ec;
  // An error here is not reported on its own: if the folder cannot be made, writing the file below
  // fails and supplies the message. Using the error code keeps this call from throwing for a file
  // system error.
  fs::create_directories(target.parent_path(), ec);
  QByteArray bytes;
  {
    // The image is encoded in memory first, so an encoding failure leaves an existing target file
    // untouched. The block ends the buffer's life before the bytes are read.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) {
      result.error = "cannot encode " + rel.string();
      return false;
    }
  }
  if (const WriteResult w =
          WriteFileAtomic(target, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      !w) {
    result.error = "cannot write " + target.string() + ": " + w.error;
    return false;
  }
  // Only a file that was really written is listed. The path stays relative, so a caller can join
  // it to the output folder and to the resource folder and compare the two.
  result.written.push_back(rel);
  return true;
}

bool DrawSheets(const std::string& set, const json& sheet, const json& palette, const fs::path& resRoot,
                const fs::path& outRoot, Result& result) {
  // The position file is read from the resource tree, while the pictures go to the output tree.
  // The two roots can differ, which lets a caller draw elsewhere without touching res.
  const fs::path position = resRoot / set / sheet.at("position").get<std::string>();
  std::string bytes;
  if (!ReadWholeFile(position, bytes)) {
    result.error = "cannot read " + position.string();
    return false;
  }
  ContainerLayout layout;
  LoadContainerLayout(layout, ParsePositionFile(bytes));
  if (layout.width <= 0 || layout.height <= 0 || layout.normalimage.empty()) {
    result.error = "incomplete position file " + position.string();
    return false;
  }
  const json& controls = sheet.at("controls");
  QImage bk = Canvas(layout.width, layout.height);
  {
    // The painter lives in its own block because it has to finish before the image is saved. The
    // order inside gives the layers: background, then panels, then figures.
    QPainter p(&bk);
    DrawBackground(p, QRectF(0, 0, layout.width, layout.height), sheet.value("background", "bar"), palette);
    // Rounded panels behind groups of controls.
    for (const json& panel : sheet.value("panels", json::array())) {
      // The four numbers are x, y, width and height, not the right and bottom edges.
      const json& rc = panel.at("rect");
      Prepare(p);
      p.setPen(Qt::NoPen);
      p.setBrush(Color(palette, panel.value("color", "bar")));
      p.drawRoundedRect(
          QRectF(rc.at(0).get<int>(), rc.at(1).get<int>(), rc.at(2).get<int>(), rc.at(3).get<int>()), 10, 10);
    }
    for (const json& figure : sheet.value("figures", json::array())) DrawFigure(p, figure, palette);
  }
  // Indexed by the value of State, so the order Normal, Over, Down must match the order in which
  // the three images are saved at the end.
  QImage states[3] = {Canvas(layout.width, layout.height), Canvas(layout.width, layout.height),
                      Canvas(layout.width, layout.height)};
  // "others": the look of every control the description does not name (rows of keys).
  const json* others = sheet.contains("others") ? &sheet.at("others") : nullptr;
  for (const auto& record : layout.records) {
    auto it = controls.find(record->ctrlName);
    // A record marked as having no position is skipped even if the description names it. A control
    // the description does not name is drawn only if the sheet has "others".
    if (record->posMarker == kPosNotExist || (it == controls.end() && others == nullptr)) continue;
    const Look look = ParseLook(it != controls.end() ? *it : *others);
    const RECT rc = record->GetPos();
    const QRectF r(rc.left, rc.top, rc.Width(), rc.Height());
    for (int s = 0; s < 3; ++s) {
      // A new painter for each control and state means that pen and brush settings do not carry
      // over from one control to the next.
      QPainter p(&states[s]);
      DrawControl(p, r, look, static_cast<State>(s), palette);
    }
  }
  const fs::path base = fs::path(set);
  // The chain stops at the first picture that fails. Those written before it stay on disk and in
  // the list of written files.
  return Save(bk, outRoot, base / layout.bkimage, result) &&
         Save(states[0], outRoot, base / layout.normalimage, result) &&
         Save(states[1], outRoot, base / layout.overimage, result) &&
         Save(states[2], outRoot, base / layout.downimage, result);
}

// Draws a single picture whose size comes from the description and not from a position file.
// "logo" and "ledPreview" are handled here, with their own functions; any other icon name goes to
// DrawIcon.
bool DrawPicture(const json& picture, const json& palette, const fs::path& outRoot, const fs::path& rel,
                 Result& result) {
  const int w = picture.at("size").at(0).get<int>();
  const int h = picture.at("size").at(1).get<int>();
  QImage img = Canvas(w, h);
  {
    QPainter p(&img);
    const std::string icon = picture.at("icon").get<std::string>();
    const QRectF box(0, 0, w, h);
    if (icon == "logo") {
      DrawLogo(p, box, Color(palette, picture.value("color", "accent")), QColor(Qt::white));
    } else if (icon == "ledPreview") {
      DrawLedPreview(p, box, picture.value("mode", 0));
    } else {
      const double s = std::min(w, h);
      // The icon keeps a square shape in the middle of the picture: at 40 by 24 it is 24 wide and
      // starts at x = 8.
      DrawIcon(p, QRectF((w - s) / 2, (h - s) / 2, s, s), icon,
               Color(palette, picture.value("color", "icon")));
    }
  }
  return Save(img, outRoot, rel, result);
}

}  // namespace

// On success the error is empty. On failure the list still holds the pictures finished before it,
// so a caller has to look at the error first and not at whether the list has entries.
Result Generate(const fs::path& description, const fs::path& resRoot, const fs::path& outRoot) {
  Result result;
  try {
    std::ifstream in(description);
    if (!in) {
      result.error = "cannot read " + description.string();
      return result;
    }
    const json desc = json::parse(in);
    const json& palettes = desc.at("palettes");
    for (const auto& [set, palette] : palettes.items()) {
      for (const json& sheet : desc.at("sheets")) {
        // The helper has already put its message into result, so it is returned as it stands.
        if (!DrawSheets(set, sheet, palette, resRoot, outRoot, result)) return result;
      }
      for (const json& picture : desc.value("setPictures", json::array())) {
        if (!DrawPicture(picture, palette, outRoot, fs::path(set) / picture.at("file").get<std::string>(),
                         result)) {
          return result;
        }
      }
    }
    // Pictures every skin set shares, in the colours of the first set named.
    for (const json& picture : desc.value("pictures", json::array())) {
      // nlohmann::json keeps object keys sorted, so begin() is the first set in alphabetical
      // order, whatever the order in the description: with "b" written before "a", the colours
      // come from "a". A picture can choose another set with "palette", and an unknown name
      // throws.
      const json& palette = palettes.at(picture.value("palette", palettes.begin().key()));
      if (!DrawPicture(picture, palette, outRoot, picture.at("file").get<std::string>(), result))
        return result;
    }
  } catch (const std::exception& e) {
    // Parse errors, missing keys, wrong types and unreadable colours all arrive here as
    // exceptions, so the drawing functions need no checks of their own for them.
    result.error = std::string("description: ") + e.what();
  }
  return result;
}

}  // namespace zorv::skinpaint
