/*
 * Keeps one colour in step across a palette, four text fields and sixteen swatches. InitWindow
 * fills the controls from the ini file; after that Notify and the Tab handler turn the user's
 * actions into a new currentColor_, whose low 24 bits the fields show. While an own swatch is
 * selected, a palette or field change also lands in customColors_, in memory only, until the
 * confirm button writes all eight. Reading and writing the file and parsing the field texts are
 * free functions that need no window.
 */
#include "ui/PopColorWnd.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "ui/ProgramWindows.h"

namespace zorv {
namespace {

constexpr DWORD kSelectedBorder = 0xFF3D8BFF;

// The digit at the end of a swatch name ("cust_color3" -> 3), -1 when the name is not one.
int SwatchIndex(const CDuiString& name, std::u16string_view prefix) {
  const std::u16string& s = name.str();
  // The length test comes first: it refuses names with two digits, such as "cust_color12", and
  // guarantees that back() below has a character to read.
  if (s.size() != prefix.size() + 1 || s.compare(0, prefix.size(), prefix) != 0) return -1;
  const char16_t c = s.back();
  return c >= u'0' && c <= u'7' ? c - u'0' : -1;
}

DWORD ReadColor(const PrivateProfileSection& section, int index) {
  const std::string text = section.Text(std::to_string(index));
  // Unsigned decimal; the runtime rule would clamp values above INT_MAX.
  unsigned long long v = 0;
  // "4278190335" gives 0xFF0000FF; an empty text runs no step and gives 0.
  for (char c : Trim(text)) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit value cannot wrap, however long the text is.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<DWORD>(v);
}

}  // namespace

PopColors ReadPopColors(const std::filesystem::path& file) {
  const PrivateProfileSection defaults(file, "Default");
  const PrivateProfileSection custom(file, "SelfDefine");
  PopColors colors;
  for (int i = 0; i < 8; ++i) {
    colors.defaults[static_cast<size_t>(i)] = ReadColor(defaults, i);
    colors.custom[static_cast<size_t>(i)] = ReadColor(custom, i);
  }
  return colors;
}

bool WritePopCustomColors(const std::filesystem::path& file, const std::array<DWORD, 8>& custom) {
  std::vector<PrivateProfile::Entry> entries;
  // Keys and values take the form ReadColor reads back: "0" to "7", each an unsigned decimal with
  // the alpha byte included.
  for (int i = 0; i < 8; ++i) entries.emplace_back(std::to_string(i), std::to_string(custom[static_cast<size_t>(i)]));
  return PrivateProfile::WriteEntries(file, "SelfDefine", entries);
}

DWORD ParseHexColorText(std::u16string_view text, DWORD fallback) {
  DWORD value = 0;
  for (char16_t c : text) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    // One bad character discards the digits read so far: "12G456" gives the fallback, not 0x12.
    if (digit < 0) return fallback & 0xFFFFFF;
    // Surplus leading digits are lost, not refused: "1234567" becomes 0x1234567 and the mask at
    // the end leaves 0x234567.
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  return value & 0xFFFFFF;
}

int ParseColorByteText(std::u16string_view text) {
  const int v = TextToInt(text);
  // The result must fit one byte, since TakeFieldValue adds the three parts up; a red of 300 would
  // otherwise spill past bit 23.
  return v < 0 || v > 255 ? 255 : v;
}

// Only the path is settled here. The swatches stay 0 until InitWindow reads the file, when there
// are controls to show them.
CPopColorWnd::CPopColorWnd(int target, DWORD color, std::filesystem::path programFolder, PopColorOk popcolorOk)
    : target_(target), popcolorOk_(std::move(popcolorOk)), paletteColor_(color), currentColor_(color) {
  if (programFolder.empty())
    programFolder = std::filesystem::path(CPaintManagerUI::GetInstancePath().ToUtf8());
  file_ = PopColorFile(programFolder, target);
}

std::filesystem::path CPopColorWnd::PopColorFile(const std::filesystem::path& programFolder, int target) {
  const char* device = target == kKeyboard ? "KeyboardVesk/KeyboardA" : "MouseVesk/MouseA";
  return programFolder / "res" / device / "Config" / "PopColor.ini";
}

void CPopColorWnd::InitWindow() {
  const PopColors colors = ReadPopColors(file_);
  defaultColors_ = colors.defaults;
  customColors_ = colors.custom;
  for (int i = 0; i < 8; ++i) {
    if (CControlUI* c = m_pm.FindControl(CDuiString::Formatted(u"def_color%d", i)))
      c->SetBkColor(defaultColors_[static_cast<size_t>(i)]);
    if (CControlUI* c = m_pm.FindControl(CDuiString::Formatted(u"cust_color%d", i)))
      c->SetBkColor(customColors_[static_cast<size_t>(i)]);
  }
  // No swatch is selected yet, so the opener's colour shows without changing any of the user's
  // own.
  SetPaletteColor(currentColor_);
  ShowColorFields(paletteColor_ & 0xFFFFFF);
}

void CPopColorWnd::SetPaletteColor(DWORD color) {
  if (auto* palette = ControlCast<CColorPaletteUI>(m_pm.FindControl(u"Pallet")))
    palette->SetSelectColor(color);
}

void CPopColorWnd::ShowColorFields(DWORD rgb) {
  const auto set = [&](const char16_t* name, const CDuiString& text) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetText(text);
  };
  set(kHexField, CDuiString::Formatted(u"%06X", rgb & 0xFFFFFF));
  set(kRedField, CDuiString::Formatted(u"%d", ColorRed(rgb)));
  set(kGreenField, CDuiString::Formatted(u"%d", ColorGreen(rgb)));
  set(kBlueField, CDuiString::Formatted(u"%d", ColorBlue(rgb)));
}

// Goes through all sixteen swatches, so that the border of the previous selection disappears when
// another one is chosen.
void CPopColorWnd::MarkSwatches() {
  for (int i = 0; i < 8; ++i) {
    const auto mark = [&](const char16_t* format, bool selected) {
      if (CControlUI* c = m_pm.FindControl(CDuiString::Formatted(format, i))) {
        c->SetBorderColor(kSelectedBorder);
        c->SetBorderSize(selected ? 2 : 0);
      }
    };
    mark(u"def_color%d", i == selectedDefault_);
    mark(u"cust_color%d", i == selectedCustom_);
  }
}

// At most one of the two selections is 0 or above. An own swatch stays open to later edits through
// UpdateSelectedCustom; choosing a preset sets selectedCustom_ to -1, which ends that.
void CPopColorWnd::SelectSwatch(bool custom, int index) {
  selectedCustom_ = custom ? index : -1;
  selectedDefault_ = custom ? -1 : index;
  const DWORD color = (custom ? customColors_ : defaultColors_)[static_cast<size_t>(index)];
  currentColor_ = color;
  SetPaletteColor(color);
  ShowColorFields(color & 0xFFFFFF);
  MarkSwatches();
}

void CPopColorWnd::UpdateSelectedCustom(DWORD color) {
  // With a preset or nothing selected, an edit changes the current colour alone.
  if (selectedCustom_ < 0) return;
  customColors_[static_cast<size_t>(selectedCustom_)] = color;
  if (CControlUI* c = m_pm.FindControl(CDuiString::Formatted(u"cust_color%d", selectedCustom_)))
    c->SetBkColor(color);
}

void CPopColorWnd::TakeFieldValue(const CDuiString& field) {
  const auto textOf = [&](const char16_t* name) {
    CControlUI* c = m_pm.FindControl(name);
    return c != nullptr ? c->GetText() : CDuiString();
  };
  DWORD value = 0;
  if (field == kHexField) {
    // An unreadable hex text falls back to the selected swatch's colour. Without a selection it
    // falls back to paletteColor_, which holds the opener's colour or the last one the palette
    // reported, not one typed since.
    DWORD fallback = paletteColor_;
    if (selectedCustom_ >= 0) {
      fallback = customColors_[static_cast<size_t>(selectedCustom_)];
    } else if (selectedDefault_ >= 0) {
      fallback = defaultColors_[static_cast<size_t>(selectedDefault_)];
    }
    value = ParseHexColorText(textOf(kHexField).str(), fallback);
  } else {
    // Red, green and blue are read together whichever of them was edited: 255, 128 and 0 give
    // 16711680 + 32768 + 0 = 0xFF8000.
    value = static_cast<DWORD>(ParseColorByteText(textOf(kRedField).str()) * 65536 +
                               ParseColorByteText(textOf(kGreenField).str()) * 256 +
                               ParseColorByteText(textOf(kBlueField).str()));
  }
  // Writes the accepted value back to all four fields, so that a red of "300" turns into 255 and
  // the hex field agrees with the decimal ones.
  ShowColorFields(value);
  // A typed colour is made opaque. The value has at most 24 bits, so the addition cannot carry
  // into the alpha byte.
  currentColor_ = 0xFF000000u + value;
  SetPaletteColor(currentColor_);
  UpdateSelectedCustom(currentColor_);
}

void CPopColorWnd::Notify(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == u"popok") {
      // A failed write is only logged: the opener still gets the colour and the window still
      // closes with 1.
      if (!WritePopCustomColors(file_, customColors_))
        LogWarning("colour picker: cannot write the own colours to " + file_.string());
      if (popcolorOk_) popcolorOk_(currentColor_);
      Close(1);
    } else if (name == u"popcancel") {
      Close(0);
    } else if (const int d = SwatchIndex(name, u"def_color"); d >= 0) {
      SelectSwatch(false, d);
    } else if (const int c = SwatchIndex(name, u"cust_color"); c >= 0) {
      SelectSwatch(true, c);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_COLORCHANGED) {
    if (auto* palette = ControlCast<CColorPaletteUI>(msg.pSender)) {
      // The palette's colour is taken whole, alpha included, and becomes the new fallback for an
      // unreadable hex text.
      currentColor_ = paletteColor_ = palette->GetSelectColor();
      ShowColorFields(currentColor_ & 0xFFFFFF);
      UpdateSelectedCustom(currentColor_);
    }
    return;
  }
  // Leaving a field and pressing Enter in it both commit its text; until then typing changes
  // neither the colour nor the swatch.
  if (msg.sType == DUI_MSGTYPE_KILLFOCUS || msg.sType == DUI_MSGTYPE_RETURN) {
    if (name == kHexField || name == kRedField || name == kGreenField || name == kBlueField)
      TakeFieldValue(name);
  }
}

LRESULT CPopColorWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
  // Other messages, and Tab while no colour field has the focus, leave `handled` as the caller set
  // it.
  if (msg != WM_KEYDOWN || wParam != VK_TAB) return 0;
  static constexpr std::array<const char16_t*, 4> kFields{kHexField, kRedField, kGreenField, kBlueField};
  CControlUI* focus = m_pm.GetFocus();
  for (size_t i = 0; focus != nullptr && i < kFields.size(); ++i) {
    if (focus->GetName() != kFields[i]) continue;
    TakeFieldValue(kFields[i]);
    // The remainder wraps from the last field to the first: from blue, index 3, (3 + 1) % 4 is 0,
    // the hex field.
    if (CControlUI* next = m_pm.FindControl(kFields[(i + 1) % kFields.size()])) next->SetFocus();
    handled = true;
    break;
  }
  return 0;
}

int ShowColorPicker(HWND owner, int target, DWORD color, int x, int y, int cx, int cy,
                    const std::filesystem::path& programFolder, PopColorOk popcolorOk) {
  // The picker lives on this stack frame, so it must go through the overload that takes a
  // reference; the other one gives the object up to delete itself.
  CPopColorWnd picker(target, color, programFolder, std::move(popcolorOk));
  ModalWindowPlace place;
  place.x = x;
  place.y = y;
  place.cx = cx;
  place.cy = cy;
  place.centre = false;  // at the place the page gives
  return static_cast<int>(RunModalWindow(picker, owner, u"PopColorWnd", place));
}

}  // namespace zorv
