// The pages offer only what works. The keyboard's lighting page shows a mode's settings
// only where the device is sent them, and the shown rows of a lighting page close up without
// gaps; the mouse key panel offers preset and fire functions only with their preset macros.

#include <gtest/gtest.h>

#include <algorithm>

#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "mouse/MouseDeviceWriter.h"
#include "mouse/MouseKeyPopup.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// The visible controls of a column (by name) start at the column's top and follow one
// another without an empty band taller than `maxGap`.
void ExpectNoGaps(const std::function<CControlUI*(const char16_t*)>& find, const std::vector<std::u16string>& names,
                  int columnTop, int maxGap, const std::string& where) {
  std::vector<std::pair<int, int>> spans;  // top, bottom relative to the parent
  for (const std::u16string& name : names) {
    CControlUI* c = find(name.c_str());
    if (c == nullptr || !c->IsVisible()) continue;
    spans.emplace_back(c->GetFixedXY().cy, c->GetFixedXY().cy + c->GetFixedHeight());
  }
  if (spans.empty()) return;
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans.front().first, columnTop) << where << ": the first shown row is not at the column's top";
  int bottom = spans.front().second;
  for (const auto& [top, end] : spans) {
    EXPECT_LE(top - bottom, maxGap) << where << ": an empty band from " << bottom << " to " << top;
    bottom = std::max(bottom, end);
  }
}

class OfferedControls : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f.window; }
  CControlUI* Find(const char16_t* name) { return f.Find(name); }
  // The window with both sample devices, the mouse's page shown and loaded.
  void OpenMousePage() {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.backend.AddSampleMouse();
    f.Open();
    w().Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
    test::ProcessEvents();
  }
  test::MainWindowFixture f;
};

struct LightFlag {
  size_t element;  // of the [LEDEN] row
  const char16_t* control;
};
constexpr LightFlag kKeyboardFlags[] = {
    {3, u"label_KBLed_ColText"},          {4, u"btn_KBLed_ColVal0"},        {10, u"btn_KBLed_ColVal6"},
    {11, u"chk_KBLed_ColEn0"},            {18, u"label_KBLed_BrightText"},  {19, u"slider_KBLed_BrightVal"},
    {21, u"label_KBLed_SpeedText"},       {22, u"slider_KBLed_SpeedVal"},   {25, u"Chk_KBLed_SymnetryVal"},
    {26, u"label_KBLed_DirtectText"},     {27, u"opt_KBLed_BackwardVal"},   {31, u"opt_KBLed_ColSel0"},
};

TEST_F(OfferedControls, KeyboardLightingShowsWhatTheDeviceIsSentForEachMode) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  KeyboardController& kb = w().Keyboard();
  ASSERT_TRUE(test::WaitFor([&] { return !kb.IsBusy(); }, 10000));
  const auto find = [&](const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); };
  test::Click(find(u"opt_KBPage_Light"));
  auto* combo = ControlCast<CComboUI>(find(u"btn_KBLed_LedMode"));
  ASSERT_NE(combo, nullptr);
  const std::filesystem::path feature = f.KeyboardFolder() / "Config/DeviceFeature.ini";
  const std::vector<std::u16string> column = {
      u"label_KBLed_BrightText", u"slider_KBLed_BrightVal", u"label_KBLed_SpeedText", u"slider_KBLed_SpeedVal",
      u"label_KBLed_DirtectText", u"opt_KBLed_BackwardVal", u"label_KBLed_SymmeText", u"Chk_KBLed_SymnetryVal"};
  int headerOnly = 0;
  // Every mode once, the one shown now last (choosing it again would send nothing).
  const int first = kb.CurrentLedMode() + 1;
  for (int step = 0; step < 14; ++step) {
    const int mode = (first + step) % 14;
    SCOPED_TRACE("mode " + std::to_string(mode));
    f.keyboard->ClearFrames();
    test::ChooseComboItem(combo, mode);
    ASSERT_TRUE(test::WaitFor(
        [&] {
          return !kb.IsBusy() &&
                 f.keyboard->State().slots[static_cast<size_t>(kb.CurrentSlot())].lighting[0] ==
                     static_cast<uint8_t>(kb.Model().ledModeMap.at(mode));
        },
        10000));
    // What the device was sent: the header alone, or the mode's record too.
    bool recordSent = false;
    for (const ReceivedFrame& frame : f.keyboard->Frames()) {
      if (frame.command() == kOpLighting && frame.address() != 0) recordSent = true;
    }
    headerOnly += recordSent ? 0 : 1;
    const std::vector<std::string> row =
        SplitString(PrivateProfile::GetString(feature, "LEDEN", std::to_string(mode), ""), ",");
    for (const LightFlag& flag : kKeyboardFlags) {
      const bool wanted = recordSent && TextToInt(row.at(flag.element)) != 0;
      EXPECT_EQ(find(flag.control)->IsVisible(), wanted) << CDuiString(flag.control).ToUtf8();
    }
    ExpectNoGaps(find, column, 34, 40, "keyboard mode " + std::to_string(mode));
  }
  EXPECT_EQ(headerOnly, 6);  // the sample's modes 137 to 142
}

TEST_F(OfferedControls, MouseLightingRowsCloseUpInEveryMode) {
  ASSERT_NO_FATAL_FAILURE(OpenMousePage());
  test::Click(Find(u"opt_Mouse_Light"));
  test::ProcessEvents();
  auto* combo = ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode"));
  ASSERT_NE(combo, nullptr);
  std::vector<std::u16string> column = {u"label_MouseLed_ColText",      u"slider_MouseLed_BrightVal",
                                        u"label_MouseLed_BrightText",   u"label_MouseLed_SpeedText",
                                        u"slider_MouseLed_SpeedVal",    u"label_MouseLed_SymmeText",
                                        u"label_MouseLed_DirtectText",  u"opt_MouseLed_BackwardVal"};
  for (int k = 0; k < 7; ++k) {
    column.push_back(u"btn_MouseLed_ColVal" + Utf8ToUtf16(std::to_string(k)));
    column.push_back(u"chk_MouseLed_ColEn" + Utf8ToUtf16(std::to_string(k)));
  }
  for (int mode = 0; mode < combo->GetCount(); ++mode) {
    if (!combo->GetItemAt(mode)->IsOwnVisible()) continue;
    test::ChooseComboItem(combo, mode);
    ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
    ExpectNoGaps([&](const char16_t* name) { return Find(name); }, column, 28, 30,
                 "mouse mode " + std::to_string(mode));
  }
}

TEST_F(OfferedControls, MousePresetAndFireFunctionsNeedTheirPresets) {
  ASSERT_NO_FATAL_FAILURE(OpenMousePage());
  const auto presetItems = [&] {
    int shown = 0;
    for (const char16_t* list : {u"list_MouseKey_Mouse", u"list_MouseKey_ShortCut"}) {
      auto* l = ControlCast<CListUI>(Find(list));
      for (int i = 0; i < l->GetCount(); ++i) {
        const int code = MouseKeyPopup::CodeOfItemName(l->GetItemAt(i)->GetName().str());
        if (code >= 100 && code <= 110 && l->GetItemAt(i)->IsOwnVisible()) ++shown;
      }
    }
    return shown;
  };
  test::Click(Find(u"btn_MouseKey_Click2"));
  ASSERT_TRUE(Find(u"ver_mousekeysel")->IsVisible());
  EXPECT_EQ(presetItems(), 0);
  // The shortcut tab has nothing left to offer.
  EXPECT_FALSE(Find(u"opt_MouseKey_ShortCut")->IsVisible());
  // So is the fire interval, which paces fire keys only, also while a key has the fire
  // function (from its file): without the preset no interval changes what the key does.
  const int profile = w().Mouse().CurrentProfile();
  w().Mouse().Model().keyMaps[static_cast<size_t>(profile)].at("btn_MouseKey_Click3").code = mouse_fn::kFireKey;
  w().Mouse().RefreshDpiPage();
  test::Click(Find(u"opt_Mouse_Dpi"));
  test::ProcessEvents();
  EXPECT_FALSE(Find(u"btn_MouseAdv_FireCtrl")->IsVisible());
  // Its panel says why it offers nothing.
  EXPECT_TRUE(Find(u"lab_MouseAdv_FireTitle")->IsVisible());
  EXPECT_TRUE(Find(u"lab_MouseAdv_NoFire")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"lab_MouseAdv_NoFire")), u"This mouse has no Fire Key, so there is no interval to set.");
  // The key's own function stays shown as what it is.
  test::Click(Find(u"opt_Mouse_Key"));
  test::ProcessEvents();
  test::Click(Find(u"btn_MouseKey_Click3"));
  EXPECT_EQ(presetItems(), 1);
  EXPECT_TRUE(test::IsSelected(Find(u"ItemValue102_Fire")));

  // With the presets the device writer plays, their functions are offered.
  w().Mouse().Writer()->SetPresetMacros(std::vector<MacroEntry>(8), std::vector<MacroEntry>(3));
  test::Click(Find(u"opt_Mouse_Key"));
  test::ProcessEvents();
  test::Click(Find(u"btn_MouseKey_Click2"));
  EXPECT_EQ(presetItems(), 11);
  EXPECT_TRUE(Find(u"opt_MouseKey_ShortCut")->IsVisible());
  w().Mouse().RefreshDpiPage();
  test::Click(Find(u"opt_Mouse_Dpi"));
  test::ProcessEvents();
  EXPECT_TRUE(Find(u"btn_MouseAdv_FireCtrl")->IsVisible());
  EXPECT_FALSE(Find(u"lab_MouseAdv_NoFire")->IsVisible());
}

// A function chosen in the key panel's list is applied once: the list's click sends the key
// to the mouse and writes its files; the panel's Apply after it finds the key holding the
// function already and neither sends nor writes anything.
TEST(MouseKeyPanelRoad, TheKeyPanelsApplyAfterTheListsClickSendsTheKeyOnce) {
  test::MainWindowFixture f;
  f.keyboard = f.backend.AddSampleKeyboard();
  const std::shared_ptr<SimulatedDevice> mouse = f.backend.AddSampleMouse();
  f.Open();
  CZorvMainWnd& w = *f.window;
  w.Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  const auto Find = [&](const char16_t* name) { return f.Find(name); };
  test::Click(Find(u"btn_MouseKey_Mark3"));
  test::Click(Find(u"opt_MouseKey_Media"));
  mouse->ClearFrames();
  test::Click(Find(u"ItemValue29_Home"));
  ASSERT_TRUE(test::WaitFor([&] { return test::TextOf(Find(u"btn_MouseKey_Click3")) == u"Home"; }));
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  const KeyAction home = MouseKeyAction(29, 3);
  const size_t profile = static_cast<size_t>(w.Mouse().CurrentProfile());
  EXPECT_TRUE(std::equal(home.begin(), home.end(), mouse->State().slots[profile].keys.begin() + 3 * 4));
  EXPECT_FALSE(mouse->Frames().empty());

  mouse->ClearFrames();
  const auto before = f.FileStamps();
  test::Click(Find(u"btn_MouseKey_Apply"));
  test::ProcessEvents();
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  EXPECT_TRUE(mouse->Frames().empty()) << mouse->Frames().size() << " frames sent again";
  EXPECT_EQ(f.FileStamps(), before);
}

}  // namespace
}  // namespace zorv
