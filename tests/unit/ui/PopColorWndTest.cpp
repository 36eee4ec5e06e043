// The colour picker: its fields, swatches and palette, what "popok" returns and stores in
// PopColor.ini, and what cancelling leaves alone.

#include <gtest/gtest.h>

#include <vector>

#include "OwnerWindowFixture.h"
#include "platform/PrivateProfile.h"
#include "skin/Skin.h"
#include "ui/PopColorWnd.h"

namespace zorv {
namespace {

// Checks the colour picker from the reading of its text fields up to a modal run. The fixture
// writes the text below into the keyboard's PopColor.ini, a picker opened on that folder takes its
// swatches from there, and a confirmed colour comes back through a callback that fills "answers".
// Most tests step through a picker made by Open; two run the blocking ShowColorPicker and act from
// a WhenWindowShown callback. Colours are alpha, red, green and blue bytes written as one decimal
// number: 4294901760 is 0xFFFF0000, opaque red.
constexpr const char* kIni =
    "[Default]\n0=4294901760\n1=4278255360\n2=4278190335\n3=4294967295\n"
    "[SelfDefine]\n0=4278190080\n1=4278190081\n2=4278190082\n3=4278190083\n4=1\n5=2\n6=3\n7=4294967295\n";

TEST(ColorText, HexAndDecimalFieldsAreReadAsThePickerReadsThem) {
  EXPECT_EQ(ParseHexColorText(u"00ff80", 0), 0x00FF80u);
  EXPECT_EQ(ParseHexColorText(u"ABCDEF", 0), 0xABCDEFu);
  // Empty text reads as 0 and does not take the fallback.
  EXPECT_EQ(ParseHexColorText(u"", 0x123456), 0u);
  // One wrong digit drops the whole text. The fallback then loses its top byte: 0xFF654321 becomes
  // 0x654321.
  EXPECT_EQ(ParseHexColorText(u"12G456", 0xFF654321), 0x654321u);
  EXPECT_EQ(ParseHexColorText(u" 12", 0xFF0000AA), 0x0000AAu);
  EXPECT_EQ(ParseHexColorText(u"1FFFFFFFFF", 0), 0xFFFFFFu);  // more than six digits stay 24 bits
  // Decimal fields are more lenient than the hex one: "12ab" gives its leading 12. Values outside
  // 0 to 255 give 255 on both sides, so "-5" is 255 and not 0.
  for (const auto& [text, value] :
       {std::pair{u"0", 0}, std::pair{u"255", 255}, std::pair{u"128", 128}, std::pair{u"300", 255},
        std::pair{u"-5", 255}, std::pair{u"", 0}, std::pair{u"12ab", 12}}) {
    EXPECT_EQ(ParseColorByteText(text), value) << CDuiString(text).ToUtf8();
  }
}

class ColorPicker : public test::OwnerWindowFixture {
 protected:
  void SetUp() override {
    OwnerWindowFixture::SetUp();
    ini = CPopColorWnd::PopColorFile(folder.path(), CPopColorWnd::kKeyboard);
    // Only the keyboard's file is written, and before any picker is made; the mouse's stays
    // missing, which a later test relies on.
    test::WriteFileBytes(ini, kIni);
  }
  // A picker shown without a modal run, for looking at it between steps.
  std::unique_ptr<CPopColorWnd> Open(DWORD color, int target = CPopColorWnd::kKeyboard) {
    // The caller owns the picker, and the object outlives its window's closing: a test may still
    // ask it for IsWindowVisible after "popok".
    auto picker = std::make_unique<CPopColorWnd>(target, color, folder.path(), Answer());
    picker->Create(*owner, u"PopColorWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 374, 480);
    // EXPECT and not ASSERT, because ASSERT macros can only be used in functions that return void.
    EXPECT_TRUE(test::WaitFor([&] { return picker->PaintManager().IsFirstLayoutDone(); }));
    test::ProcessEvents();
    return picker;
  }
  static CControlUI* C(CPopColorWnd& p, const char16_t* name) { return p.PaintManager().FindControl(name); }
  // Puts the four fields into one string, hex first: 0xFF123456 reads "123456 18,52,86". One
  // comparison thus shows whether hex and decimal agree.
  static std::string Fields(CPopColorWnd& p) {
    return CDuiString(test::TextOf(C(p, u"colorHex"))).ToUtf8() + " " +
           CDuiString(test::TextOf(C(p, u"colorR"))).ToUtf8() + "," +
           CDuiString(test::TextOf(C(p, u"colorG"))).ToUtf8() + "," +
           CDuiString(test::TextOf(C(p, u"colorB"))).ToUtf8();
  }
  // Types into a field and confirms it with Enter.
  static void Enter(CPopColorWnd& p, const char16_t* field, const std::u16string& text) {
    // Focus first: leaving another field takes its value and fills every field again.
    test::Click(C(p, field));
    test::ProcessEvents();
    // Emptied first, so that the typed characters do not join the old value.
    static_cast<CEditUI*>(C(p, field))->SetText(u"");
    test::TypeText(C(p, field), text);
    test::PressKey(p, Qt::Key_Return);
    test::ProcessEvents();
  }

  // The opener's "popcolor_ok": the colours it was given.
  PopColorOk Answer() {
    // The function holds a pointer to the fixture, so a picker must not outlive it; the ones made
    // inside a test body do not.
    return [this](DWORD colour) { answers.push_back(colour); };
  }

  std::filesystem::path ini;
  std::vector<DWORD> answers;
};

TEST_F(ColorPicker, OpensWithTheFilesSwatchesAndTheOpenersColour) {
  auto picker = Open(0xFF123456);
  EXPECT_EQ(Fields(*picker), "123456 18,52,86");
  EXPECT_EQ(C(*picker, u"def_color0")->GetBkColor(), 0xFFFF0000u);
  EXPECT_EQ(C(*picker, u"def_color2")->GetBkColor(), 0xFF0000FFu);
  EXPECT_EQ(C(*picker, u"def_color5")->GetBkColor(), 0u);  // missing key
  EXPECT_EQ(C(*picker, u"cust_color3")->GetBkColor(), 0xFF000003u);
  // An own colour is kept as the file gives it, here 1 with no alpha, and is not made opaque on
  // loading.
  EXPECT_EQ(picker->CustomColors()[4], 1u);
  // The mask leaves the alpha out of the comparison.
  EXPECT_EQ(ControlCast<CColorPaletteUI>(C(*picker, u"Pallet"))->GetSelectColor() & 0xFFFFFF, 0x123456u);
}

TEST_F(ColorPicker, HexTextGivesTheColourUnderAnOpaqueAlphaAndConfirmingReturnsIt) {
  auto picker = Open(0xFF123456);
  Enter(*picker, u"colorHex", u"00ff80");
  EXPECT_EQ(Fields(*picker), "00FF80 0,255,128");
  // Six hex digits carry no alpha; the picker puts 0xFF above them.
  EXPECT_EQ(picker->CurrentColor(), 0xFF00FF80u);
  test::Click(C(*picker, u"popok"));
  test::ProcessEvents();
  // Comparing the whole list also shows that the callback ran exactly once.
  EXPECT_EQ(answers, std::vector<DWORD>{0xFF00FF80u});
  EXPECT_FALSE(picker->IsWindowVisible());
}

TEST_F(ColorPicker, AHexTextThatIsNoNumberFallsBackToTheSelectedOrLastColour) {
  auto picker = Open(0xFF123456);
  // No swatch: the opener's colour (the palette was never used).
  Enter(*picker, u"colorHex", u"12G456");
  EXPECT_EQ(Fields(*picker), "123456 18,52,86");
  EXPECT_EQ(picker->CurrentColor(), 0xFF123456u);
  // A preset swatch selected: its colour.
  test::Click(C(*picker, u"def_color1"));
  // Preset 1 is 4278255360 in the file, 0xFF00FF00, which is why the unreadable "zz" below falls
  // back to "00FF00 0,255,0".
  EXPECT_EQ(picker->SelectedDefault(), 1);
  Enter(*picker, u"colorHex", u"zz");
  EXPECT_EQ(Fields(*picker), "00FF00 0,255,0");
  // An own swatch selected: its colour, which the field's value then replaces.
  test::Click(C(*picker, u"cust_color2"));
  EXPECT_EQ(picker->SelectedCustom(), 2);
  // Picking an own swatch drops the preset selection, so there is one clear source for the
  // fallback: own colour 2, 0xFF000002.
  EXPECT_EQ(picker->SelectedDefault(), -1);
  Enter(*picker, u"colorHex", u"-");
  EXPECT_EQ(Fields(*picker), "000002 0,0,2");
}

TEST_F(ColorPicker, DecimalFieldsOutsideTheByteRangeReadAs255) {
  // Starts from black, so each field's change stands out and the values build up step by step:
  // FF0000, FFFF00, FFFF07.
  auto picker = Open(0xFF000000);
  Enter(*picker, u"colorR", u"300");
  EXPECT_EQ(Fields(*picker), "FF0000 255,0,0");
  Enter(*picker, u"colorG", u"-5");
  EXPECT_EQ(Fields(*picker), "FFFF00 255,255,0");
  Enter(*picker, u"colorB", u"7");
  EXPECT_EQ(Fields(*picker), "FFFF07 255,255,7");
  EXPECT_EQ(picker->CurrentColor(), 0xFFFFFF07u);
}

TEST_F(ColorPicker, AnOwnColourChangedInThePaletteIsStoredAndReturned) {
  const HWND ownerWnd = *owner;
  test::WhenWindowShown(u"PopColorWnd", [](WindowImplBase& w) {
    CPaintManagerUI& pm = w.PaintManager();
    test::Click(pm.FindControl(u"cust_color3"));
    // A press in the palette's field picks a colour there.
    CControlUI* palette = pm.FindControl(u"Pallet");
    const RECT rc = palette->GetPos();
    // A third of the way across and 20 down, inside the palette's field. The exact colour there is
    // not fixed by the test; it only has to differ from the opener's.
    test::ClickAt(w, {rc.left + rc.Width() / 3, rc.top + 20});
    test::ProcessEvents();
    // With an own swatch selected, the palette's colour goes straight into that swatch.
    EXPECT_EQ(pm.FindControl(u"cust_color3")->GetBkColor(),
              ControlCast<CColorPaletteUI>(palette)->GetSelectColor());
    test::Click(pm.FindControl(u"popok"));
  });
  EXPECT_EQ(
      ShowColorPicker(ownerWnd, CPopColorWnd::kKeyboard, 0xFF123456, 10, 10, 374, 480, folder.path(), Answer()),
      1);
  ASSERT_EQ(answers.size(), 1u);
  const DWORD picked = answers[0];
  EXPECT_NE(picked, 0xFF123456u);
  EXPECT_EQ(picked >> 24, 0xFFu);
  // The stored text is the full 32-bit value in decimal, alpha included, under the swatch's own
  // index.
  EXPECT_EQ(PrivateProfile::GetString(ini, "SelfDefine", "3"), std::to_string(picked));
  // The other own colours are written back as they were; the presets are left alone.
  EXPECT_EQ(PrivateProfile::GetString(ini, "SelfDefine", "0"), "4278190080");
  EXPECT_EQ(PrivateProfile::GetString(ini, "SelfDefine", "7"), "4294967295");
  EXPECT_EQ(PrivateProfile::GetString(ini, "Default", "1"), "4278255360");
}

TEST_F(ColorPicker, CancellingStoresAndSendsNothing) {
  // The whole file is kept as bytes, so even a rewrite with the same colours in another layout
  // would be noticed.
  const std::string before = test::ReadFileBytes(ini);
  test::WhenWindowShown(u"PopColorWnd", [](WindowImplBase& w) {
    CPaintManagerUI& pm = w.PaintManager();
    test::Click(pm.FindControl(u"cust_color0"));
    static_cast<CEditUI*>(pm.FindControl(u"colorHex"))->SetText(u"");
    test::TypeText(pm.FindControl(u"colorHex"), u"ABCDEF");
    test::PressKey(w, Qt::Key_Return);
    // Makes sure there is something to throw away: the swatch in the window has changed before
    // cancel is pressed.
    EXPECT_EQ(pm.FindControl(u"cust_color0")->GetBkColor(), 0xFFABCDEFu);
    test::Click(pm.FindControl(u"popcancel"));
  });
  EXPECT_EQ(ShowColorPicker(*owner, CPopColorWnd::kKeyboard, 0xFF123456, 10, 10, 374, 480, folder.path(), Answer()),
            0);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(test::ReadFileBytes(ini), before);
}

TEST_F(ColorPicker, EachDeviceKindHasItsFileAndAMissingSectionReadsAsZero) {
  // The path is only built, so "/p" need not exist. Kind 2 gives the keyboard's file; 1 and the
  // unknown 7 both give the mouse's.
  EXPECT_EQ(CPopColorWnd::PopColorFile("/p", 2),
            std::filesystem::path("/p/res/KeyboardVesk/KeyboardA/Config/PopColor.ini"));
  EXPECT_EQ(CPopColorWnd::PopColorFile("/p", 1),
            std::filesystem::path("/p/res/MouseVesk/MouseA/Config/PopColor.ini"));
  EXPECT_EQ(CPopColorWnd::PopColorFile("/p", 7),
            std::filesystem::path("/p/res/MouseVesk/MouseA/Config/PopColor.ini"));
  // The mouse's file has no [Default] here (nor anything else).
  auto picker = Open(0xFF808080, CPopColorWnd::kMouse);
  for (int i = 0; i < 8; ++i) {
    // A missing file is no error here: the presets read as 0 and the swatches get background 0.
    EXPECT_EQ(picker->DefaultColors()[static_cast<size_t>(i)], 0u);
    EXPECT_EQ(C(*picker, CDuiString::Formatted(u"def_color%d", i).GetData())->GetBkColor(), 0u);
  }
  // A preset of colour 0 gives black.
  test::Click(C(*picker, u"def_color4"));
  EXPECT_EQ(Fields(*picker), "000000 0,0,0");
}

TEST(ColorPickerFiles, ShippedFilesHoldEightPresetsAndEightOwnColours) {
  for (int target : {CPopColorWnd::kMouse, CPopColorWnd::kKeyboard}) {
    const std::filesystem::path file = CPopColorWnd::PopColorFile(ZORV_SOURCE_DIR, target);
    SCOPED_TRACE(file.string());
    for (const char* section : {"Default", "SelfDefine"}) {
      for (int i = 0; i < 8; ++i) {
        const std::string v = PrivateProfile::GetString(file, section, std::to_string(i));
        // Stops before the conversions below, since stoull throws on empty text. An unsigned
        // 64-bit type is used because opaque colours start at 4278190080, beyond a signed 32-bit
        // number.
        ASSERT_FALSE(v.empty()) << section << " " << i;
        // Opaque colours, so that the swatches show.
        EXPECT_GE(std::stoull(v), 0xFF000000ull);
        EXPECT_LE(std::stoull(v), 0xFFFFFFFFull);
      }
    }
  }
}

}  // namespace
}  // namespace zorv
