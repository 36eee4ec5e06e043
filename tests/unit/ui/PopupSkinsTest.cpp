// The small windows' skins in both skin sets: each builds, holds every control its window
// looks up, names only pictures that are there, and is drawn (not a blank window).

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <regex>

#include "SkinDriver.h"
#include "TempDir.h"
#include "skin/Skin.h"

namespace zorv {
namespace {

// Runs the same checks on the small windows' skins in two folders under res. SetUp points the
// paint manager at the folder named by the test parameter and reloads the skin, so windows shown
// afterwards are built from that set. Skins lists, for each skin file, the control names to look
// for; it is kept by hand and has to follow the names the windows use. The tests then compare the
// built window, the raw XML text and the drawn pixels.
const std::filesystem::path kRes = std::filesystem::path(ZORV_SOURCE_DIR) / "res";

struct PopupSkin {
  const char16_t* file;
  // Holds plain pointers, not copies, so the names must outlive the list: they are literals or the
  // static strings in Skins.
  std::vector<const char16_t*> controls;
};

std::vector<PopupSkin> Skins() {
  std::vector<const char16_t*> colours = {u"Pallet", u"colorHex", u"colorR",   u"colorG",
                                          u"colorB", u"popok",    u"popcancel"};
  // Static because "colours" keeps c_str() pointers into these strings, which would dangle after
  // the return if the vector were local. The lambda finishes the vector before a pointer is taken,
  // so growing it cannot move a string that is already pointed to.
  static const std::vector<std::u16string> swatches = [] {
    std::vector<std::u16string> names;
    // Two names per round give 16 swatches, which with the seven names above make 23 controls for
    // popcolor.xml.
    for (int i = 0; i < 8; ++i) {
      names.push_back(CDuiString::Formatted(u"def_color%d", i).str());
      names.push_back(CDuiString::Formatted(u"cust_color%d", i).str());
    }
    return names;
  }();
  for (const auto& n : swatches) colours.push_back(n.c_str());
  return {
      {u"msg.xml", {u"MessageTitle", u"MessageText", u"confirm_btn", u"cancel_btn", u"closebtn"}},
      {u"msg2.xml", {u"MessageTitle", u"MessageText", u"confirm_btn", u"cancel_btn", u"closebtn"}},
      {u"msg3.xml",
       {u"MessageTitle", u"MessageTextNoDevice", u"MessageTextWirelessUnconnect", u"confirm_btn",
        u"cancel_btn", u"closebtn"}},
      {u"ClosePop.xml",
       {u"Minimize", u"Exit", u"NotRemindAgain", u"OkButton", u"CancelButton", u"btn_close"}},
      {u"popcolor.xml", colours},
      {u"poptip.xml", {u"displaytext"}},
      {u"dpipop.xml", {u"dpilevel", u"dpivalue", u"dev_name", u"slider_dpi", u"DPIText", u"curmode"}},
      {u"setting.xml",
       {u"btn_close",
        u"btn_language",
        u"opt_automaticallyOpen",
        u"opt_automaticallyHide",
        u"opt_dpipopck",
        u"opt_lightmode",
        u"Minimize",
        u"Exit",
        u"RemindAgain",
        u"intell_save_power",
        u"StraightLineCorrection",
        u"RippleControlEn",
        u"Slider_Sleep_Time",
        u"Edit_Sleep_Time",
        u"Value_Sleep_Time",
        u"Slider_PD_Time",
        u"Edit_PD_Time",
        u"Value_PD_Time",
        u"opt_routine",
        u"opt_more",
        u"opt_about",
        u"setting_red_point",
        u"setting_about_red_point",
        u"ChargeCntLabel",
        u"btn_update",
        u"setting_tab"}},
      {u"SoftVersion.xml",
       {u"closebtn", u"btn_Online", u"btn_DownVersion", u"btn_IndexVersion", u"lab_IndexVersion",
        u"btn_StartUpdata", u"btn_TempBtn", u"btn_OpenPdf"}},
      {u"SleepTimeWnd.xml", {u"Slider_Sleep_Time", u"Edit_Sleep_Time", u"Value_Sleep_Time"}},
  };
}

class PopupSkins : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    folder = kRes / GetParam();
    // The path is set before the reload, so that the reload works with the new folder and not with
    // the one of the previous parameter.
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(folder.string()));
    CPaintManagerUI::ReloadSkin();
  }
  std::filesystem::path folder;
};

TEST_P(PopupSkins, EverySkinHoldsItsControlsAndItsPictures) {
  for (const PopupSkin& skin : Skins()) {
    const std::string file = CDuiString(skin.file).ToUtf8();
    SCOPED_TRACE(file);
    // The file is also read as text, because the picture names are searched for in the XML itself.
    std::string text = test::ReadFileBytes(folder / file);
    auto w = test::ShowSkinWindow(skin.file);
    // Stops here when the skin did not build, as the lookups below need a root.
    ASSERT_NE(w->PaintManager().GetRoot(), nullptr);
    for (const char16_t* name : skin.controls)
      EXPECT_NE(w->PaintManager().FindControl(name), nullptr) << CDuiString(name).ToUtf8();
    // Every picture named is there.
    const std::regex picture(R"re((?:image="(?:file=')?)([A-Za-z0-9_/.]+\.png))re");
    // Group 1 is the bare path: both image="Popup/info.png" and image="file='Popup/info.png'" give
    // Popup/info.png. Attributes whose names end in "image" match too, as the pattern does not fix
    // what stands before it.
    for (std::sregex_iterator it(text.begin(), text.end(), picture), end; it != end; ++it)
      EXPECT_TRUE(std::filesystem::is_regular_file(folder / (*it)[1].str())) << (*it)[1].str();
    // Drawn: more than a background and a frame.
    const QImage shot = test::Grab(*w);
    // (The tip has no text until the key page gives it one.)
    if (file != "poptip.xml") {
      EXPECT_GT(test::CountColors(shot), 8);
    }
  }
}

TEST_P(PopupSkins, CheckBoxesShowTheirState) {
  auto w = test::ShowSkinWindow(u"ClosePop.xml");
  auto* box = ControlCast<COptionUI>(w->PaintManager().FindControl(u"NotRemindAgain"));
  // Taken before the box is ticked, to compare with the picture after it.
  const QImage off = test::GrabControl(box);
  box->Selected(true);
  // Lets the change be handled before the second picture is taken.
  test::ProcessEvents();
  const QImage on = test::GrabControl(box);
  EXPECT_NE(off, on);
  // The tick is drawn in the accent colour: a strongly blue part appears.
  int blue = 0;
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < 20 && x < on.width(); ++x) {
      const QColor c = on.pixelColor(x, y);
      // Adds 1 for a pixel whose blue is more than 80 above its red: blue 230 with red 40 counts,
      // an even grey does not. The loop looks only at the left 20 columns, or fewer in a narrower
      // control.
      blue += c.blue() > c.red() + 80;
    }
  EXPECT_GT(blue, 20);
}

// Both tests run once per folder, four runs in all, and the parameter is the folder's name under
// res.
INSTANTIATE_TEST_SUITE_P(BothSkinSets, PopupSkins, ::testing::Values("SkinDark", "SkinLight"));

}  // namespace
}  // namespace zorv
