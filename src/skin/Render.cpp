// Drawing for the controls: pictures from the skin's picture syntax, colours, borders and
// texts in the window's fonts.

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <list>

#include "skin/SkinPrivate.h"

namespace zorv::detail {
namespace {

// The decoded pictures, bounded by their bytes: a page's background alone is a window-sized
// ARGB copy, and a user who opens every page of both devices in both skin sets would
// otherwise keep all of them. The least recently drawn go first; a picture in use stays
// alive while a caller holds its copy (QImage shares the pixels).
class ImageCache {
 public:
  // The picture under `key`, made by `load` when it is not kept.
  template <typename Load>
  QImage Get(const std::u16string& key, Load&& load) {
    // A hit moves the key's node to the front of order_. Splicing relinks the node without copying
    // it, so the iterator kept in the entry stays valid.
    if (auto it = entries_.find(key); it != entries_.end()) {
      order_.splice(order_.begin(), order_, it->second.place);
      return it->second.image;
    }
    // load() runs before anything is recorded, so an exception from it leaves the cache as it was.
    // It must not ask for the same key itself, or that key would enter order_ twice.
    QImage image = load();
    order_.push_front(key);
    const size_t bytes = Cost(key, image);
    entries_.emplace(key, Entry{image, order_.begin(), bytes});
    bytes_ += bytes;
    Trim();
    return image;
  }
  void Clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
  }
  void SetLimit(size_t bytes) {
    limit_ = bytes;
    Trim();
  }
  size_t Bytes() const { return bytes_; }

 private:
  struct Entry {
    QImage image;
    // The key's own node in order_, which lets Get move it to the front without searching the
    // list.
    std::list<std::u16string>::iterator place;
    // The cost as it was added to bytes_, so that Trim subtracts exactly the same amount.
    size_t bytes;
  };
  // A missing picture is kept too (so that it is not looked for at every paint), at the
  // cost of its name.
  static size_t Cost(const std::u16string& key, const QImage& image) {
    // A null image has no bytes, so a missing picture with a key of 20 code units costs 0 + 40 +
    // 64 = 104.
    return static_cast<size_t>(image.sizeInBytes()) + key.size() * sizeof(char16_t) + 64;
  }
  // The newest always stays, even alone above the bound.
  void Trim() {
    // Drops entries from the back of order_ until the sum is within the limit. With a limit of 100
    // and costs of 60, 30 and 40 from newest to oldest, the 40 goes and 90 remains.
    while (bytes_ > limit_ && order_.size() > 1) {
      const auto it = entries_.find(order_.back());
      bytes_ -= it->second.bytes;
      entries_.erase(it);
      order_.pop_back();
    }
  }

  // Holds the same keys as order_, one node for each entry, and bytes_ is the sum of the entries'
  // costs. A change to one of the three has to be made in the others too.
  std::unordered_map<std::u16string, Entry> entries_;
  std::list<std::u16string> order_;  // most recently drawn first
  size_t bytes_ = 0;
  size_t limit_ = kDefaultImageCacheBytes;
};

// One cache for all windows, built on first use. Nothing in it locks, so its callers have to stay
// on one thread.
ImageCache& Pictures() {
  static ImageCache cache;
  return cache;
}

std::unordered_map<std::u16string, DrawInfo>& DrawInfoCache() {
  static std::unordered_map<std::u16string, DrawInfo> cache;
  return cache;
}

// Reads key='value' pairs; a text without '=' is a plain file name.
void ParseInto(const std::u16string& s, DrawInfo& info, bool allowPlainFile) {
  // With allowPlainFile false, a text without '=' changes nothing, so a modifier cannot replace
  // the file by a bare name.
  if (s.find(u'=') == std::u16string::npos) {
    if (allowPlainFile) info.file = CDuiString(s);
    return;
  }
  // Each round skips spaces and commas, reads a key up to '=' or a space, then a quoted or bare
  // value. Pairs are written into info as they are read, so a repeated key takes its last value
  // and fields that are not named keep what they had.
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u',')) ++i;
    const size_t keyStart = i;
    while (i < s.size() && s[i] != u'=' && s[i] != u' ') ++i;
    const CDuiString key(s.substr(keyStart, i - keyStart));
    while (i < s.size() && s[i] == u' ') ++i;
    // A word with no '=' after it ends the parsing; the pairs read before it stay in force.
    if (i >= s.size() || s[i] != u'=') break;
    ++i;
    while (i < s.size() && s[i] == u' ') ++i;
    std::u16string value;
    if (i < s.size() && (s[i] == u'\'' || s[i] == u'"')) {
      // A quoted value runs to the same kind of quote, so it may contain spaces and the other
      // kind. Without a closing quote it takes the rest of the text.
      const char16_t quote = s[i++];
      const size_t start = i;
      while (i < s.size() && s[i] != quote) ++i;
      value = s.substr(start, i - start);
      if (i < s.size()) ++i;
    } else {
      // A bare value ends only at a space, so the commas of source=0,0,16,16 remain part of it.
      const size_t start = i;
      while (i < s.size() && s[i] != u' ') ++i;
      value = s.substr(start, i - start);
    }
    const CDuiString v(value);
    // Keys match without regard to ASCII case, and unknown keys are skipped together with their
    // values.
    if (key.CompareNoCase(u"file") == 0 || key.CompareNoCase(u"res") == 0) {
      info.file = v;
    } else if (key.CompareNoCase(u"source") == 0) {
      info.source = attr::ParseRect(v);
      info.hasSource = true;
    } else if (key.CompareNoCase(u"dest") == 0) {
      info.dest = attr::ParseRect(v);
      info.hasDest = true;
    } else if (key.CompareNoCase(u"corner") == 0) {
      info.corner = attr::ParseRect(v);
      info.hasCorner = true;
    } else if (key.CompareNoCase(u"fade") == 0) {
      info.fade = std::clamp(attr::ParseInt(v), 0, 255);
    } else if (key.CompareNoCase(u"xtiled") == 0) {
      info.xtiled = attr::ParseBool(v);
    } else if (key.CompareNoCase(u"ytiled") == 0) {
      info.ytiled = attr::ParseBool(v);
    } else if (key.CompareNoCase(u"hole") == 0) {
      info.hole = attr::ParseBool(v);
    }
  }
}

QRectF ToQRectF(const RECT& rc) { return QRectF(rc.left, rc.top, rc.Width(), rc.Height()); }

// Cuts src and dst into three columns and three rows. The four corners keep their size, the edges
// stretch along one axis and the middle along both; with hole set the middle is not drawn.
void DrawNineSlice(QPainter& p, const QImage& img, const RECT& src, const RECT& dst, const RECT& corner,
                   bool hole) {
  const int sl = src.left;
  const int st = src.top;
  const int sr = src.right;
  const int sb = src.bottom;
  const int dl = dst.left;
  const int dt = dst.top;
  const int dr = dst.right;
  const int db = dst.bottom;
  // Each corner is held to half of the smaller rectangle so that opposite corners never overlap. A
  // left corner of 10 on a target 12 wide becomes min(10, 12 / 2) = 6, and a right one of 10
  // likewise, which leaves the middle column with no width.
  const int cl = std::min(corner.left, std::min(src.Width(), dst.Width()) / 2);
  const int ct = std::min(corner.top, std::min(src.Height(), dst.Height()) / 2);
  const int cr = std::min(corner.right, std::min(src.Width(), dst.Width()) / 2);
  const int cb = std::min(corner.bottom, std::min(src.Height(), dst.Height()) / 2);
  auto part = [&](int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
    // Columns or rows without extent are skipped, as happens when a corner is 0 or two corners
    // meet.
    if (x1 <= x0 || y1 <= y0 || u1 <= u0 || v1 <= v0) return;
    p.drawImage(QRectF(x0, y0, x1 - x0, y1 - y0), img, QRectF(u0, v0, u1 - u0, v1 - v0));
  };
  part(dl, dt, dl + cl, dt + ct, sl, st, sl + cl, st + ct);
  part(dl + cl, dt, dr - cr, dt + ct, sl + cl, st, sr - cr, st + ct);
  part(dr - cr, dt, dr, dt + ct, sr - cr, st, sr, st + ct);
  part(dl, dt + ct, dl + cl, db - cb, sl, st + ct, sl + cl, sb - cb);
  if (!hole) part(dl + cl, dt + ct, dr - cr, db - cb, sl + cl, st + ct, sr - cr, sb - cb);
  part(dr - cr, dt + ct, dr, db - cb, sr - cr, st + ct, sr, sb - cb);
  part(dl, db - cb, dl + cl, db, sl, sb - cb, sl + cl, sb);
  part(dl + cl, db - cb, dr - cr, db, sl + cl, sb - cb, sr - cr, sb);
  part(dr - cr, db - cb, dr, db, sr - cr, sb - cb, sr, sb);
}

}  // namespace

// Returns a copy of the cached result, so a caller may change it, as DrawImageString does with its
// modifier, without touching the entry for the plain text.
DrawInfo ParseDrawInfo(const CDuiString& text) {
  auto& cache = DrawInfoCache();
  auto it = cache.find(text.str());
  if (it != cache.end()) return it->second;
  DrawInfo info;
  ParseInto(text.str(), info, true);
  // The whole cache is emptied once it holds more than 4096 texts, before the new one is added.
  // Callers hold copies, so none is left with a dangling reference.
  if (cache.size() > 4096) cache.clear();
  cache.emplace(text.str(), info);
  return info;
}

// Turns a skin file name into a path that exists, or an empty string. Relative names are tried
// under the resource path first and then under the instance path, so a file in the skin wins over
// one of the same name beside it. The folder is joined without adding a separator and so has to
// end in one.
QString ResolveSkinPath(const CDuiString& file) {
  QString f = ToQString(file).replace(u'\\', u'/');
  if (f.isEmpty()) return {};
  if (QFileInfo(f).isAbsolute()) return QFileInfo::exists(f) ? f : QString();
  QString rel = f;
  while (rel.startsWith(u"./")) rel.remove(0, 2);
  const QString candidates[] = {ToQString(CPaintManagerUI::GetResourcePath()) + rel,
                                ToQString(CPaintManagerUI::GetInstancePath()) + rel};
  for (const QString& c : candidates) {
    if (QFileInfo(c).isFile()) return c;
  }
  return {};
}

QImage LoadSkinImage(const CDuiString& file) {
  // The resource path is part of the key, so the same file name in two skins gives two entries and
  // a change of skin does not show the old picture.
  const std::u16string key = CPaintManagerUI::GetResourcePath().str() + u"|" + file.str();
  return Pictures().Get(key, [&] {
    QImage image;
    const QString path = ResolveSkinPath(file);
    if (!path.isEmpty()) {
      QImageReader reader(path);
      // Orientation data in the file is ignored, so that source rectangles refer to the pixels as
      // they are stored.
      reader.setAutoTransform(false);
      image = reader.read();
      // This is the format QPainter blends without converting, so the conversion is paid once at
      // loading and not at every paint.
      if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      }
    }
    return image;
  });
}

void ClearImageCache() {
  Pictures().Clear();
  DrawInfoCache().clear();
}

// Returns false only when the picture cannot be loaded. An empty picture text, or a source or
// target without area, counts as done and returns true.
bool DrawImageString(CPaintContext& ctx, const RECT& rcItem, const CDuiString& image,
                     const CDuiString& modify) {
  if (image.IsEmpty()) return true;
  DrawInfo info = ParseDrawInfo(image);
  if (!modify.IsEmpty()) ParseInto(modify.str(), info, false);
  const QImage img = LoadSkinImage(info.file);
  if (img.isNull()) return false;

  RECT dest = rcItem;
  if (info.hasDest) {
    // dest is relative to the item's top left corner, and only its right and bottom are held to
    // the item. For an item from 100 to 150, dest 10 to 80 becomes 110 to 180 and then 110 to 150;
    // the picture is scaled into what remains, not cropped.
    dest = {rcItem.left + info.dest.left, rcItem.top + info.dest.top, rcItem.left + info.dest.right,
            rcItem.top + info.dest.bottom};
    dest.right = std::min(dest.right, rcItem.right);
    dest.bottom = std::min(dest.bottom, rcItem.bottom);
  }
  RECT src{0, 0, img.width(), img.height()};
  if (info.hasSource) {
    // Clamping each edge to the picture turns a source that lies wholly outside into an empty one,
    // which the test below catches.
    src = {std::clamp(info.source.left, 0, img.width()), std::clamp(info.source.top, 0, img.height()),
           std::clamp(info.source.right, 0, img.width()), std::clamp(info.source.bottom, 0, img.height())};
  }
  if (dest.IsEmpty() || src.IsEmpty()) return true;

  QPainter& p = ctx.painter;
  p.save();
  // Multiplies the opacity already set on the painter, so a fade of 128 inside a half transparent
  // drawing gives about a quarter.
  if (info.fade < 255) p.setOpacity(p.opacity() * info.fade / 255.0);
  if (info.hasCorner) {
    DrawNineSlice(p, img, src, dest, info.corner, info.hole);
  } else if (info.xtiled || info.ytiled) {
    const QImage tile = img.copy(ToQRect(src));
    p.setClipRect(ToQRect(dest), Qt::IntersectClip);
    // An axis that is not tiled steps by the whole target, so its loop runs once and the tile is
    // stretched along it. With xtiled alone, a 30 pixel source and a target 100 wide, tiles start
    // at 0, 30, 60 and 90, and the clip cuts the last one.
    const int stepX = info.xtiled ? src.Width() : dest.Width();
    const int stepY = info.ytiled ? src.Height() : dest.Height();
    for (int y = dest.top; y < dest.bottom; y += std::max(1, stepY)) {
      for (int x = dest.left; x < dest.right; x += std::max(1, stepX)) {
        p.drawImage(QRectF(x, y, stepX, stepY), tile);
      }
    }
  } else {
    p.drawImage(ToQRectF(dest), img, ToQRectF(src));
  }
  p.restore();
  return true;
}

void DrawColor(CPaintContext& ctx, const RECT& rc, DWORD color) {
  if (ColorAlpha(color) == 0 || rc.IsEmpty()) return;
  ctx.painter.fillRect(ToQRect(rc), ToQColor(color));
}

void DrawGradient(CPaintContext& ctx, const RECT& rc, DWORD first, DWORD second, bool vertical) {
  if (rc.IsEmpty()) return;
  QLinearGradient g(rc.left, rc.top, vertical ? rc.left : rc.right, vertical ? rc.bottom : rc.top);
  g.setColorAt(0, ToQColor(first));
  g.setColorAt(1, ToQColor(second));
  ctx.painter.fillRect(ToQRect(rc), g);
}

void DrawBorder(CPaintContext& ctx, const RECT& rc, int size, SIZE round, DWORD color) {
  if (size <= 0 || ColorAlpha(color) == 0) return;
  QPainter& p = ctx.painter;
  p.save();
  QPen pen(ToQColor(color));
  pen.setWidth(size);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path is moved inwards by half its width to keep the
  // stroke inside rc. With size 2 on a rectangle from 0 to 100, the path runs from 1 to 99 and the
  // stroke covers 0 to 100.
  const double half = size / 2.0;
  const QRectF r(rc.left + half, rc.top + half, rc.Width() - size, rc.Height() - size);
  if (round.cx > 0 || round.cy > 0) {
    p.drawRoundedRect(r, round.cx, round.cy);
  } else {
    p.drawRect(r);
  }
  p.restore();
}

void DrawRoundRect(CPaintContext& ctx, const RECT& rc, int radius, DWORD fill, DWORD border, int borderSize) {
  if (rc.IsEmpty()) return;
  QPainter& p = ctx.painter;
  p.save();
  if (ColorAlpha(border) != 0 && borderSize > 0) {
    QPen pen(ToQColor(border));
    pen.setWidth(borderSize);
    p.setPen(pen);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(ColorAlpha(fill) != 0 ? QBrush(ToQColor(fill)) : QBrush(Qt::NoBrush));
  const double half = borderSize / 2.0;
  p.drawRoundedRect(QRectF(rc.left + half, rc.top + half, rc.Width() - borderSize, rc.Height() - borderSize),
                    radius, radius);
  p.restore();
}

// Builds the font once per index and keeps it in the manager's fontCache. An unknown index gets
// the default font and is cached as well, so a font changed or added later shows only after its
// entry has left that cache.
QFont FontOf(CPaintManagerUI* manager, int font) {
  if (manager == nullptr) return QApplication::font();
  auto& cache = manager->impl().fontCache;
  auto it = cache.find(font);
  if (it != cache.end()) return it->second;
  const TFontInfo* info = manager->GetFontInfo(font);
  if (info == nullptr) info = &manager->GetDefaultFontInfo();
  QFont f = QApplication::font();
  // The application's own family follows as a fallback for when the skin's font is not installed
  // or lacks a character.
  if (!info->sFontName.IsEmpty()) f.setFamilies({ToQString(info->sFontName), QApplication::font().family()});
  f.setPixelSize(std::clamp(info->iSize, 1, 400));
  f.setBold(info->bBold);
  f.setItalic(info->bItalic);
  f.setUnderline(info->bUnderline);
  f.setStyleStrategy(QFont::PreferAntialias);
  cache.emplace(font, f);
  return f;
}

namespace {
// Translates DT_ style bits to Qt flags. Where bits conflict, DT_CENTER wins over DT_RIGHT,
// DT_VCENTER over DT_BOTTOM and DT_SINGLELINE over DT_WORDBREAK.
int QtFlags(UINT style) {
  int flags = 0;
  if ((style & DT_CENTER) != 0) {
    flags |= Qt::AlignHCenter;
  } else if ((style & DT_RIGHT) != 0) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  if ((style & DT_VCENTER) != 0) {
    flags |= Qt::AlignVCenter;
  } else if ((style & DT_BOTTOM) != 0) {
    flags |= Qt::AlignBottom;
  } else {
    flags |= Qt::AlignTop;
  }
  if ((style & DT_WORDBREAK) != 0 && (style & DT_SINGLELINE) == 0) {
    flags |= Qt::TextWordWrap;
  } else if ((style & DT_SINGLELINE) != 0) {
    flags |= Qt::TextSingleLine;
  }
  if ((style & DT_NOPREFIX) == 0) flags |= Qt::TextShowMnemonic;
  return flags;
}
}  // namespace

// tightBoundingRect counts from the baseline, with negative values above it. A line whose top is 8
// with an ascent of 15 has its baseline at 23; letters from -11 to 2 then cover 12 to 25, which
// fits a rectangle from 10 to 25.
bool LettersWithin(const QFontMetrics& fm, const QRect& rc, const QRect& line, const QString& text) {
  const QRect letters = fm.tightBoundingRect(text);
  const int baseline = line.top() + fm.ascent();
  return baseline + letters.top() >= rc.top() && baseline + letters.bottom() <= rc.bottom();
}

// Tries the text as asked, then wrapped, and only then cuts it. The last field of the result is
// true when the whole text fits. Callers must draw with the returned flags, since they can differ
// from those of style.
TextLayout LayOutText(const QFont& font, const QRect& rc, const QString& text, UINT style) {
  const QFontMetrics fm(font);
  const int asked = QtFlags(style);
  const auto fits = [&](int flags, const QString& s) {
    const QRect bounds = fm.boundingRect(rc, flags, s);
    if (bounds.width() > rc.width()) return false;
    if (bounds.height() <= rc.height()) return true;
    // One line may be taller than the rectangle while its letters are not (scripts whose
    // fonts keep room above and below): what counts is where the letters are drawn.
    return bounds.height() < 2 * fm.height() && LettersWithin(fm, rc, bounds, s);
  };
  if (fits(asked, text)) return {text, asked, true};
  // Lines of their own where the words end, when the rectangle has the height.
  const int lineFlags = asked & ~(Qt::TextSingleLine | Qt::TextWordWrap);
  const int wrapped = lineFlags | Qt::TextWordWrap;
  if ((asked & Qt::TextWordWrap) == 0 && fits(wrapped, text)) return {text, wrapped, true};
  // Cut: the lines that fit, the last of them ending in "…".
  QString plain = text;
  // The cut text is drawn without TextShowMnemonic, so the doubled "&&" has to become the single
  // "&" it stands for here.
  if ((asked & Qt::TextShowMnemonic) != 0) plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
  QTextLayout layout(plain, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  int start = 0;
  layout.beginLayout();
  int height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(rc.width());
    height += fm.height();
    // The first line is kept even when it is too tall. With a line height of 16 and a rectangle of
    // 40, lines end at 16 and 32 and the third, at 48, stops the loop; start then marks the second
    // line, from which the rest is elided.
    if (!lines.isEmpty() && height > rc.height()) break;
    lines.append(plain.mid(line.textStart(), line.textLength()));
    start = line.textStart();
  }
  layout.endLayout();
  if (lines.isEmpty()) return {text, asked, false};
  // Eliding counts the letters' advances; some letters reach past theirs, so the cut is made
  // shorter until what is drawn fits.
  const QString rest = plain.mid(start).simplified();
  // For a rectangle 100 wide the room tried is 100, 98, 96 and so on; if none fits, the last
  // attempt stands.
  for (int room = rc.width(); room > 0; room -= 2) {
    lines.last() = fm.elidedText(rest, Qt::ElideRight, room);
    if (fm.boundingRect(rc, lineFlags & ~Qt::TextShowMnemonic, lines.last()).width() <= rc.width()) break;
  }
  for (int i = 0; i + 1 < lines.size(); ++i) {
    while (lines[i].endsWith(QLatin1Char(' '))) lines[i].chop(1);
  }
  // The breaks are now newlines in the text and both wrapping flags are off, so Qt keeps the lines
  // as they were cut here.
  return {lines.join(QLatin1Char('\n')), lineFlags & ~Qt::TextShowMnemonic, false};
}

void DrawText(CPaintContext& ctx, const RECT& rc, const CDuiString& text, DWORD color, int font, UINT style) {
  if (text.IsEmpty() || rc.IsEmpty()) return;
  QPainter& p = ctx.painter;
  p.save();
  const QFont f = FontOf(ctx.manager, font);
  p.setFont(f);
  // A colour of 0 means opaque black here, not transparent.
  p.setPen(ToQColor(color == 0 ? 0xFF000000 : color));
  const QRect r = ToQRect(rc);
  const TextLayout shown = LayOutText(f, r, ToQString(text), style);
  p.setClipRect(r, Qt::IntersectClip);
  p.drawText(r, shown.flags, shown.text);
  p.restore();
}

// Measures without the cutting that LayOutText does, so text that does not wrap may come out wider
// than maxWidth. The height is left practically unbounded, and an empty text still has the height
// of one line.
SIZE MeasureText(CPaintManagerUI* manager, const CDuiString& text, int font, UINT style, int maxWidth) {
  const QFontMetrics fm(FontOf(manager, font));
  if (text.IsEmpty()) return {0, fm.height()};
  const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000),
                                  QtFlags(style) & ~Qt::AlignVCenter, ToQString(text));
  return {r.width(), r.height()};
}

DWORD ShadeColor(DWORD color, int amount) {
  QColor c = ToQColor(color);
  // QColor takes percentages: 20 gives lighter(120), which raises a brightness of 200 to 240, and
  // -20 gives darker(120), which divides it by 1.2 to about 167.
  c = amount >= 0 ? c.lighter(100 + amount) : c.darker(100 - amount);
  c.setAlpha(ColorAlpha(color));
  return FromQColor(c);
}

const Theme& DefaultTheme() {
  static const Theme theme;
  return theme;
}

}  // namespace zorv::detail

namespace zorv {

// 0 restores the default limit. A lower limit takes effect at once, dropping the least recently
// drawn pictures.
void CPaintManagerUI::SetPictureCacheLimit(size_t bytes) {
  detail::Pictures().SetLimit(bytes != 0 ? bytes : detail::kDefaultImageCacheBytes);
}

size_t CPaintManagerUI::PictureCacheBytes() { return detail::Pictures().Bytes(); }

}  // namespace zorv
