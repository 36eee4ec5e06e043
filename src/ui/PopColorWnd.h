#pragma once

// The colour picker of the lighting and DPI colours: a colour palette ("Pallet"), eight
// preset swatches ("def_color0".."def_color7") and eight swatches of the user's own
// ("cust_color0".."cust_color7"), a hexadecimal field ("colorHex", RRGGBB) and decimal
// fields for red, green and blue ("colorR", "colorG", "colorB"), "popok" and "popcancel".
//
// The swatches come from PopColor.ini of the device kind ([Default] and [SelfDefine], keys
// "0".."7", unsigned decimal 0xAARRGGBB; a missing key or file reads as 0). "popok" writes
// the user's eight colours back to [SelfDefine], gives the colour to the opener's PopColorOk
// at once (before the window goes) and closes with 1; "popcancel" (or the window's own close)
// writes and answers nothing and closes with 0. The opener owns the object and deletes it
// after the modal run.

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

#include "skin/Skin.h"

namespace zorv {

// "popcolor_ok": the colour the user confirmed (0xAARRGGBB), for the opener.
using PopColorOk = std::function<void(DWORD colour)>;

class CPopColorWnd : public WindowImplBase {
 public:
  static constexpr int kMouse = 1;
  static constexpr int kKeyboard = 2;
  // The colour's text fields.
  static constexpr const char16_t* kHexField = u"colorHex";
  static constexpr const char16_t* kRedField = u"colorR";
  static constexpr const char16_t* kGreenField = u"colorG";
  static constexpr const char16_t* kBlueField = u"colorB";

  // target: 1 mouse, 2 keyboard (any other value is treated as the mouse's file).
  // color: the colour the edited control shows now. programFolder: empty for the skin
  // library's instance path. popcolorOk: the opener's answer (none: the colour goes nowhere).
  CPopColorWnd(int target, DWORD color, std::filesystem::path programFolder = {}, PopColorOk popcolorOk = {});

  CDuiString GetWindowClassName() const override { return u"PopColorWnd"; }
  CDuiString GetSkinFile() override { return u"popcolor.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  // Tab in a colour field takes its value, as Enter does, and goes on to the next field.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // <program folder>/res/KeyboardVesk/KeyboardA/Config/PopColor.ini for the keyboard, the
  // MouseVesk/MouseA one for any other target.
  static std::filesystem::path PopColorFile(const std::filesystem::path& programFolder, int target);

  int Target() const { return target_; }
  DWORD CurrentColor() const { return currentColor_; }
  DWORD PaletteColor() const { return paletteColor_; }
  const std::array<DWORD, 8>& DefaultColors() const { return defaultColors_; }
  const std::array<DWORD, 8>& CustomColors() const { return customColors_; }
  int SelectedCustom() const { return selectedCustom_; }
  int SelectedDefault() const { return selectedDefault_; }

 private:
  // "colorHex" = "%06X", "colorR/G/B" = "%d" of the colour's bytes.
  void ShowColorFields(DWORD rgb);
  void SelectSwatch(bool custom, int index);
  void TakeFieldValue(const CDuiString& field);
  // The own-colour swatch that is selected takes the colour.
  void UpdateSelectedCustom(DWORD color);
  void MarkSwatches();
  void SetPaletteColor(DWORD color);

  int target_;
  PopColorOk popcolorOk_;
  std::filesystem::path file_;
  std::array<DWORD, 8> defaultColors_{};
  std::array<DWORD, 8> customColors_{};
  int selectedCustom_ = -1;
  int selectedDefault_ = -1;
  DWORD paletteColor_;
  DWORD currentColor_;
};

// The swatches of a PopColor.ini: [Default] and [SelfDefine] "0".."7", each read as unsigned
// decimal (leading blanks skipped, reading stops at the first other character; a missing key
// or file reads as 0, a value above 0xFFFFFFFF as 0xFFFFFFFF).
struct PopColors {
  std::array<DWORD, 8> defaults{};
  std::array<DWORD, 8> custom{};
};
PopColors ReadPopColors(const std::filesystem::path& file);
// The user's eight colours into [SelfDefine], the rest of the file as it is; false when the
// file could not be written.
bool WritePopCustomColors(const std::filesystem::path& file, const std::array<DWORD, 8>& custom);

// The value of a "colorHex" text (low 24 bits): read digit by digit as hexadecimal, most
// significant first, letters of either case; an empty text gives 0; a text with any other
// character gives `fallback` & 0xFFFFFF.
DWORD ParseHexColorText(std::u16string_view text, DWORD fallback);
// The value of a "colorR"/"colorG"/"colorB" text: the decimal integer, 255 when it is
// below 0 or above 255.
int ParseColorByteText(std::u16string_view text);

// Opens the picker as the pages do: a pop-up tool window owned by `owner` at (x, y) with
// size cx × cy, run modally. 1 when the user confirmed (popcolorOk got the colour), else 0.
int ShowColorPicker(HWND owner, int target, DWORD color, int x, int y, int cx, int cy,
                    const std::filesystem::path& programFolder = {}, PopColorOk popcolorOk = {});

}  // namespace zorv
