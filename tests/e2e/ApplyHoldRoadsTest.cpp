// Every change reaches the device: the main window with the simulated keyboard and mouse,
// each kind of change made through the pages and windows while the device is busy (a partial
// apply held mid-run, a full apply held mid-run, the status poll holding it). When the hold
// lets go and the follow-up has run, the device holds the change with the model's stamp, the
// files hold it, and a further full apply writes nothing. Then the changes kept for a device
// that is away, settings of the whole device across a slot switch, a profile chosen while
// busy, and what the status polls leave alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "DeviceHolds.h"
#include "GatePauseClock.h"
#include "InputReports.h"
#include "MainWindowFixture.h"
#include "app/SettingWnd.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KeyboardLightPage.h"
#include "keyboard/KeyboardPage.h"
#include "platform/TextHelpers.h"
#include "ui/ProgramWindows.h"

// Qt's keyword macro would hide the simulated firmware's slots.
#undef slots

namespace zorv {
namespace {

using test::DeviceHolds;
using test::HoldsOf;

enum class Hold { Partial, Full, StatusPoll };

std::string HoldName(Hold hold) {
  switch (hold) {
    case Hold::Partial:
      return "PartialApply";
    case Hold::Full:
      return "FullApply";
    case Hold::StatusPoll:
      return "StatusPoll";
  }
  return {};
}

// One kind of change: `change` makes it through the window while the device is busy and
// returns what tells that the model holds it (also after the files are read again).
struct Row {
  std::string name;
  std::function<void()> prepare;  // before the hold (a page or a mode to be on)
  std::function<std::function<bool()>()> change;
};

// The frames that write (reads have bit 7 of the command set).
int Writes(const std::vector<ReceivedFrame>& frames) {
  int n = 0;
  for (const ReceivedFrame& f : frames) n += (f.command() & 0x80) == 0 ? 1 : 0;
  return n;
}

// The main window with both simulated devices, and the steps the roads take through it.
class Roads : public ::testing::Test {
 protected:
  void SetUp() override {
    f.pauseClock = &gate;
    f.keyboard = f.backend.AddSampleKeyboard();
    mouse = f.backend.AddSampleMouse();
    gate.Open();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
  }
  void TearDown() override {
    gate.Open();
    if (f.window) {
      test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
      test::ProcessEvents(50);
    }
  }
  CZorvMainWnd& w() { return *f.window; }
  KeyboardController& kb() { return w().Keyboard(); }
  MouseController& ms() { return w().Mouse(); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  CControlUI* Find(const char16_t* name) { return f.Find(name); }
  std::string SetIni(const SettingKey& key) { return f.settings().Text(key); }

  void OpenMousePage() {
    w().Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return ms().Loaded() && !ms().IsBusy(); }, 10000));
    test::ProcessEvents();
  }

  // A colour picked for a swatch through the colour window.
  void PickColour(CControlUI* swatch, const std::u16string& hex) {
    test::WhenWindowShown(u"PopColorWnd", [hex](WindowImplBase& picker) {
      CPaintManagerUI& pm = picker.PaintManager();
      auto* edit = ControlCast<CEditUI>(pm.FindControl(u"colorHex"));
      edit->SetText(u"");
      test::TypeText(edit, hex);
      test::PressKey(picker, Qt::Key_Return);
      test::Click(pm.FindControl(u"popok"));
    });
    test::Click(swatch);
    test::ProcessEvents(50);
  }

  // The settings window over the main window, as its settings button opens it (not modal
  // here, so that the test goes on while it is open).
  Setting& OpenSettings() {
    Setting::Options options;
    options.programFolder = f.Folder();
    options.answers = &w().Windows();
    auto* window = new Setting(std::move(options));
    settingsWindow = window->Create(w().GetHWND(), u"setting", kMainWindowStyle, 0);
    EXPECT_TRUE(test::WaitFor([&] { return window->PaintManager().IsFirstLayoutDone(); }));
    test::ProcessEvents();
    test::Click(window->PaintManager().FindControl(u"opt_more"));
    test::ProcessEvents();
    return *window;
  }
  void CloseSettings() {
    if (IsWindow(settingsWindow)) CWindowWnd::FromHandle(settingsWindow)->DestroyWindow();
    settingsWindow = nullptr;
    test::ProcessEvents();
  }
  void EnterText(WindowImplBase& window, const char16_t* edit, const std::u16string& text) {
    test::EnterText(window, window.PaintManager(), edit, text);
  }

  void WaitIdle() {
    ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && !ms().IsBusy(); }, 10000));
    test::ProcessEvents(20);
    ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && !ms().IsBusy(); }, 10000));
  }
  // The sleep time entered in the sleep window of the header's sleep button.
  void EnterKeyboardSleepTime(int minutes) {
    w().SendMessage(WM_LBUTTONDOWN, 0, 0);  // a press closes an open sleep window
    test::Click(Find(u"KbSet"));
    auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", u"")));
    ASSERT_NE(window, nullptr);
    EnterText(*window, u"Edit_Sleep_Time", Utf8ToUtf16(std::to_string(minutes)));
    window->DestroyWindow();
    test::ProcessEvents();
  }

  test::GatePauseClock gate;
  test::MainWindowFixture f;
  std::shared_ptr<SimulatedDevice> mouse;
  HWND settingsWindow = nullptr;
};

class ApplyHoldRoads : public Roads, public ::testing::WithParamInterface<Hold> {
 protected:
  // Makes the device busy in the way of the test's parameter.
  void BeginHold(bool keyboard) {
    const Hold hold = GetParam();
    if (hold == Hold::StatusPoll) {
      // The poll's read holds the busy flag as long as it runs.
      ASSERT_TRUE(keyboard ? kb().BeginStatusPoll() : ms().BeginStatusPoll());
      return;
    }
    gate.Close();
    const bool full = hold == Hold::Full;
    if (keyboard) {
      const int slot = kb().CurrentSlot();
      kb().RequestApply(full ? ApplyRequest::Full(slot) : ApplyRequest::Setting(ApplySetting::Lighting, slot));
    } else {
      const int profile = ms().CurrentProfile();
      ms().RequestApply(full ? ApplyRequest::Full(profile) : ApplyRequest::Setting(ApplySetting::ReportRate, profile));
    }
    ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
    ASSERT_TRUE(keyboard ? kb().ApplyRunning() : ms().ApplyRunning());
    // A full apply's overlay keeps the pointer off the pages; the change comes as it would
    // from the keyboard or another window: the test lifts the overlay to make it.
    if (full) {
      for (const char16_t* overlay : {u"tranWnd", u"tranWnd_setting", u"ring", u"text_apply", u"apply_status"}) {
        if (CControlUI* c = Find(overlay)) c->SetVisible(false);
      }
    }
  }
  void EndHold(bool keyboard) {
    if (GetParam() == Hold::StatusPoll) {
      keyboard ? kb().EndStatusPoll() : ms().EndStatusPoll();
    } else {
      gate.Open();
    }
  }
  // The change made while the device is busy, then what the device and the files hold.
  void Walk(const Row& row, bool keyboard) {
    SCOPED_TRACE(row.name);
    SimulatedDevice& device = keyboard ? *f.keyboard : *mouse;
    if (row.prepare) row.prepare();
    WaitIdle();
    BeginHold(keyboard);
    const std::function<bool()> holds = row.change();
    const bool made = holds();
    EndHold(keyboard);
    WaitIdle();
    ASSERT_TRUE(made) << "the change did not reach the model";

    // The follow-up sent it: the device has the model's stamp, so a further full apply
    // finds it up to date and writes nothing.
    const int slot = keyboard ? kb().CurrentSlot() : ms().CurrentProfile();
    const auto s = static_cast<size_t>(slot);
    EXPECT_EQ(device.State().stamps[s], keyboard ? kb().Model().configStamps[s] : ms().Model().stamps[s]);
    device.ClearFrames();
    if (keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    WaitIdle();
    EXPECT_GT(device.Frames().size(), 0u);
    EXPECT_EQ(Writes(device.Frames()), 0);

    // The device holds what a whole write of the model gives it.
    const DeviceHolds before = HoldsOf(device, slot);
    device.EditState([](FirmwareState& st) { st.stamps = {}; });
    if (keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    WaitIdle();
    EXPECT_TRUE(HoldsOf(device, slot) == before) << "the device did not hold the model's settings";

    // The files hold it: the configuration read again still has it.
    if (keyboard) {
      kb().LoadProfiles();
    } else {
      ms().RefreshMouseFromDevice();
    }
    WaitIdle();
    EXPECT_TRUE(holds()) << "the files did not hold the change";
  }

  // The mouse's rows [first, end).
  void WalkMouse(size_t first, size_t end);
};

TEST_P(ApplyHoldRoads, EveryKeyboardChangeReachesTheKeyboard) {
  KeyboardConfigModel& model = kb().Model();
  const auto key = [&](const std::string& name) -> KeySetting& {
    return model.slotMaps[static_cast<size_t>(model.currentSlot)].at(name);
  };
  const auto led = [&]() -> LedMode& {
    return model
        .slotLedSets[static_cast<size_t>(model.currentSlot)][static_cast<size_t>(kb().CurrentLedMode())];
  };
  const auto openLighting = [&] { test::Click(Kb(u"opt_KBPage_Light")); };
  const auto chooseMode = [&](int mode) {
    test::ChooseComboItem(ControlCast<CComboUI>(Kb(u"btn_KBLed_LedMode")), mode);
  };
  const auto drag = [&](const char16_t* name, int from) {
    auto* slider = ControlCast<CSliderUI>(Kb(name));
    const int to = slider->GetValue() == from ? from + 1 : from;
    test::DragSlider(slider, to, 2);
    return to;
  };
  const std::vector<Row> rows = {
      {"key", nullptr,
       [&] {
         test::Click(Kb(u"btn_KBKey_E"));
         test::Click(Kb(u"ItemValue0x06_C"));
         return std::function<bool()>([&] { return key("btn_KBKey_E").keyCode == 6; });
       }},
      {"scroll key", nullptr,
       [&] {
         test::Click(Kb(u"btn_KB_Scr_Dn"));
         test::ProcessEvents();
         test::ChooseMenuItem(u"WheelDn");
         return std::function<bool()>([&] { return key("btn_KB_Scr_Dn0").keyCode == 305; });
       }},
      {"Fn-layer key", nullptr,
       [&] {
         // The layer goes back to the base layer before the follow-up runs: the key's layer
         // travels with its request.
         test::Click(Kb(u"btn_FnEn1"));
         test::Click(Kb(u"btn_KBKey_R"));
         test::Click(Kb(u"ItemValue0x52_Up"));
         test::Click(Kb(u"btn_FnEn0"));
         return std::function<bool()>([&] { return key("btn_KBKey_R").fnCode == 0x52; });
       }},
      {"key bound to a macro", nullptr,
       [&] {
         test::Click(Kb(u"btn_KBKey_S"));
         test::Click(Kb(u"opt_KBSet_Macro"));
         test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroGroupVal"))->GetItemAt(0));
         test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroVal"))->GetItemAt(0));
         return std::function<bool()>([&] { return key("btn_KBKey_S").keyCode == kKeyCodeMacro; });
       }},
      {"lighting mode", openLighting,
       [&] {
         const int mode = kb().CurrentLedMode() == 1 ? 2 : 1;
         chooseMode(mode);
         return std::function<bool()>([&, mode] {
           return kb().CurrentLedMode() == mode &&
                  model.slotLedSets[static_cast<size_t>(model.currentSlot)][0].curselmode == mode;
         });
       }},
      {"lighting colour",
       [&] {
         openLighting();
         chooseMode(1);
       },
       [&] {
         const uint32_t colour = (led().colours[4].colour & 0xFFFFFF) == 0x12AB34 ? 0x43BA21 : 0x12AB34;
         PickColour(Kb(u"btn_KBLed_ColVal4"), colour == 0x12AB34 ? u"12AB34" : u"43BA21");
         return std::function<bool()>([&, colour] { return (led().colours[4].colour & 0xFFFFFF) == colour; });
       }},
      {"lighting brightness",
       [&] {
         openLighting();
         chooseMode(2);
       },
       [&] {
         const int value = drag(kb_led::kBrightSlider, 2);
         return std::function<bool()>([&, value] { return led().brightnessvalue == value; });
       }},
      {"lighting speed",
       [&] {
         openLighting();
         chooseMode(2);
       },
       [&] {
         const int value = drag(kb_led::kSpeedSlider, 2);
         return std::function<bool()>([&, value] { return led().frequencyvalue == value; });
       }},
      {"lighting direction",
       [&] {
         // A mode whose directions reach the keyboard.
         openLighting();
         auto* modes = ControlCast<CComboUI>(Kb(u"btn_KBLed_LedMode"));
         for (int m = 0; m < modes->GetCount(); ++m) {
           chooseMode(m);
           if (Kb(u"opt_KBLed_PositiveVal")->IsVisible()) break;
         }
         ASSERT_TRUE(Kb(u"opt_KBLed_PositiveVal")->IsVisible());
       },
       [&] {
         const int before = led().directionsel;
         test::Click(Kb(before == 1 ? u"opt_KBLed_BackwardVal" : u"opt_KBLed_PositiveVal"));
         return std::function<bool()>([&, before] { return led().directionsel != before; });
       }},
      {"sleep time from the sleep window", nullptr,
       [&] {
         const int minutes = model.sleepTime == 7 ? 8 : 7;
         EnterKeyboardSleepTime(minutes);
         return std::function<bool()>([&, minutes] {
           return model.sleepTime == minutes && SetIni(setting::kSleepTime) == std::to_string(minutes);
         });
       }},
  };
  for (const Row& row : rows) Walk(row, true);
}

// The mouse's rows in three tests: buttons and DPI, lighting, power settings.
TEST_P(ApplyHoldRoads, EveryMouseButtonAndDpiChangeReachesTheMouse) { WalkMouse(0, 7); }
TEST_P(ApplyHoldRoads, EveryMouseLightingChangeReachesTheMouse) { WalkMouse(7, 12); }
TEST_P(ApplyHoldRoads, EveryPowerSettingFromTheSettingsWindowReachesTheMouse) { WalkMouse(12, 18); }

void ApplyHoldRoads::WalkMouse(size_t first, size_t end) {
  OpenMousePage();
  MouseConfigModel& model = ms().Model();
  const auto adv = [&]() -> MouseAdvProfile& { return model.adv[static_cast<size_t>(ms().CurrentProfile())]; };
  const auto led = [&]() -> LedMode& {
    return model.lighting[static_cast<size_t>(ms().CurrentProfile())][static_cast<size_t>(ms().CurrentLedMode())];
  };
  const auto dpiTab = [&] { test::Click(Find(u"opt_Mouse_Dpi")); };
  const auto lightTab = [&] { test::Click(Find(u"opt_Mouse_Light")); };
  const auto drag = [&](const char16_t* name, int from) {
    auto* slider = ControlCast<CSliderUI>(Find(name));
    const int to = slider->GetValue() == from ? from + 1 : from;
    test::DragSlider(slider, to, 2);
    return to;
  };
  // A power setting changed in the settings window: the model, Set.ini and the mouse get it.
  const auto power = [&](std::string name, std::function<void(Setting&)> act, std::function<bool()> holds) {
    return Row{std::move(name), nullptr, [this, act, holds] {
                 Setting& settings = OpenSettings();
                 act(settings);
                 CloseSettings();
                 return holds;
               }};
  };
  const int sleep = model.sleepTime == 9 ? 11 : 9;
  const int powerDown = model.powerDownTime == 30 ? 31 : 30;
  const int lod = model.liftOffIndex == 0 ? 1 : 0;
  const int line = model.straightLine == 0 ? 1 : 0;
  const int ripple = model.ripple == 0 ? 1 : 0;
  const int save = model.powerSave == 0 ? 1 : 0;
  const std::vector<Row> rows = {
      {"button", nullptr,
       [&] {
         test::Click(Find(u"btn_MouseKey_Click3"));
         test::Click(Find(u"opt_MouseKey_Media"));
         test::Click(Find(u"ItemValue29_Home"));
         return std::function<bool()>([&] {
           return model.keyMaps[static_cast<size_t>(ms().CurrentProfile())].at("btn_MouseKey_Click3").code == 29;
         });
       }},
      {"DPI stage select", dpiTab,
       [&] {
         const int stage = adv().currentStage == 3 ? 2 : 3;
         test::Click(Find(stage == 3 ? u"chk_MouseAdv_SelDPI3" : u"chk_MouseAdv_SelDPI2"));
         return std::function<bool()>([&, stage] { return adv().currentStage == stage; });
       }},
      {"DPI stage value", dpiTab,
       [&] {
         const int stage = adv().currentStage;
         const bool to1200 = test::TextOf(Find(u"CurrentDpiEditor")) != u"1200";
         CControlUI* editor = Find(u"CurrentDpiEditor");
         test::Click(editor);
         editor->SetText(u"");
         test::TypeText(editor, to1200 ? u"1200" : u"1600");
         test::PressKey(w(), Qt::Key_Return);
         test::ProcessEvents();
         const int gear = adv().stages[static_cast<size_t>(stage)].gear;
         return std::function<bool()>([&, stage, gear, to1200] {
           return adv().stages[static_cast<size_t>(stage)].gear == gear &&
                  model.DpiGearText(gear) == (to1200 ? "1200" : "1600");
         });
       }},
      {"DPI stage enable", dpiTab,
       [&] {
         const int enabled = adv().stages[4].enabled;
         test::Click(Find(u"chk_MouseAdv_PDIEn4"));
         return std::function<bool()>([&, enabled] { return adv().stages[4].enabled == (enabled != 0 ? 0 : 1); });
       }},
      {"DPI stage colour", dpiTab,
       [&] {
         const uint32_t colour = (adv().stages[1].colour & 0xFFFFFF) == 0x123456 ? 0x654321 : 0x123456;
         PickColour(Find(u"btn_MouseAdv_Color1"), colour == 0x123456 ? u"123456" : u"654321");
         return std::function<bool()>([&, colour] { return (adv().stages[1].colour & 0xFFFFFF) == colour; });
       }},
      {"report rate", dpiTab,
       [&] {
         const int rate = adv().rateIndex == 1 ? 2 : 1;
         test::Click(Find(rate == 1 ? u"btn_MouseAdv_UsbRate2" : u"btn_MouseAdv_UsbRate3"));
         return std::function<bool()>([&, rate] { return adv().rateIndex == rate; });
       }},
      {"fire interval",
       [&] {
         // The interval is offered where a fire key can play: the writer holds the fire preset.
         w().Mouse().Writer()->SetPresetMacros({}, std::vector<MacroEntry>(3));
         ms().RefreshDpiPage();
         dpiTab();
         ASSERT_TRUE(Find(u"btn_MouseAdv_FireCtrl")->IsVisible());
       },
       [&] {
         const int value = drag(u"btn_MouseAdv_FireCtrl", 40);
         return std::function<bool()>([&, value] { return adv().fireValue == value; });
       }},
      {"lighting mode", lightTab,
       [&] {
         const int mode = ms().CurrentLedMode() == 1 ? 2 : 1;
         test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode")), mode);
         return std::function<bool()>([&, mode] {
           return ms().CurrentLedMode() == mode &&
                  model.lighting[static_cast<size_t>(ms().CurrentProfile())][0].curselmode == mode;
         });
       }},
      {"lighting colour",
       [&] {
         lightTab();
         test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode")), 0);
       },
       [&] {
         const uint32_t colour = (led().colours[0].colour & 0xFFFFFF) == 0x123456 ? 0x654321 : 0x123456;
         PickColour(Find(u"btn_MouseLed_ColVal0"), colour == 0x123456 ? u"123456" : u"654321");
         return std::function<bool()>([&, colour] { return (led().colours[0].colour & 0xFFFFFF) == colour; });
       }},
      {"lighting brightness", lightTab,
       [&] {
         const int value = drag(u"slider_MouseLed_BrightVal", 2);
         return std::function<bool()>([&, value] { return led().brightnessvalue == value; });
       }},
      {"lighting speed",
       [&] {
         lightTab();
         test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode")), 2);
       },
       [&] {
         const int value = drag(u"slider_MouseLed_SpeedVal", 2);
         return std::function<bool()>([&, value] { return led().frequencyvalue == value; });
       }},
      {"lighting direction",
       [&] {
         // A mode that has directions.
         lightTab();
         auto* modes = ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode"));
         for (int m = 0; m < modes->GetCount(); ++m) {
           test::ChooseComboItem(modes, m);
           if (Find(u"opt_MouseLed_PositiveVal")->IsVisible()) break;
         }
         ASSERT_TRUE(Find(u"opt_MouseLed_PositiveVal")->IsVisible());
       },
       [&] {
         const int before = led().directionsel;
         test::Click(Find(before == 1 ? u"opt_MouseLed_BackwardVal" : u"opt_MouseLed_PositiveVal"));
         return std::function<bool()>([&, before] { return led().directionsel != before; });
       }},
      power(
          "sleep time", [&](Setting& s) { EnterText(s, u"Edit_Sleep_Time", Utf8ToUtf16(std::to_string(sleep))); },
          [&] { return model.sleepTime == sleep && SetIni(setting::kSleepTime) == std::to_string(sleep); }),
      power(
          "power-down time",
          [&](Setting& s) { EnterText(s, u"Edit_PD_Time", Utf8ToUtf16(std::to_string(powerDown))); },
          [&] { return model.powerDownTime == powerDown && SetIni(setting::kPDTime) == std::to_string(powerDown); }),
      power(
          "lift-off height",
          [&](Setting& s) {
            test::Click(s.PaintManager().FindControl(lod == 1 ? u"LODHeight_High" : u"LODHeight_Low"));
          },
          [&] { return model.liftOffIndex == lod && SetIni(setting::kLODHeight) == std::to_string(lod); }),
      power(
          "straight-line correction",
          [&](Setting& s) { test::Click(s.PaintManager().FindControl(u"StraightLineCorrection")); },
          [&] {
            return model.straightLine == line && SetIni(setting::kStraightLineCorrectEn) == std::to_string(line);
          }),
      power(
          "ripple control", [&](Setting& s) { test::Click(s.PaintManager().FindControl(u"RippleControlEn")); },
          [&] { return model.ripple == ripple && SetIni(setting::kRippleCtrlEn) == std::to_string(ripple); }),
      power(
          "power saving", [&](Setting& s) { test::Click(s.PaintManager().FindControl(u"intell_save_power")); },
          [&] { return model.powerSave == save && SetIni(setting::kSavePowerSelect) == std::to_string(save); }),
  };
  ASSERT_EQ(rows.size(), 18u);
  for (size_t i = first; i < end; ++i) Walk(rows[i], false);
}

INSTANTIATE_TEST_SUITE_P(Holds, ApplyHoldRoads,
                         ::testing::Values(Hold::Partial, Hold::Full, Hold::StatusPoll),
                         [](const ::testing::TestParamInfo<Hold>& info) { return HoldName(info.param); });

// ---- changes kept for a device that is away or busy, and what the polls leave alone

class KeptRoads : public Roads {
 protected:
  // Pulls the device out. The window has taken the notice, and its settle pause still runs
  // (nothing moves the clock until Replug): the pages stay as they are meanwhile.
  void Unplug(const std::shared_ptr<SimulatedDevice>& device, DeviceKind kind) {
    f.backend.RemoveDevice(device);
    ASSERT_TRUE(test::WaitFor([&] { return !w().Session().KindOpen(kind); }, 5000));
    WaitIdle();
  }
  // Plugs the device in again, lets the pauses of the removal and of the return pass, and
  // waits for the full apply of its return to have written the slot (`written`), or for the
  // time to run out.
  void Replug(const std::shared_ptr<SimulatedDevice>& device, DeviceKind kind, const std::function<bool()>& written) {
    f.backend.ReplugDevice(device);
    f.SettleDevices();
    ASSERT_TRUE(test::WaitFor([&] { return w().Session().KindOpen(kind); }, 5000));
    test::WaitFor([&] { return written() && !kb().IsBusy() && !ms().IsBusy(); }, 10000);
    WaitIdle();
  }
  // The device chosen in the header's device menu: its page comes to the front.
  void ChooseThroughHeader(DeviceKind kind) {
    test::Click(Find(u"btn_DeviceSel"));
    ASSERT_TRUE(test::WaitFor([&] { return w().Connection().DeviceMenu() != nullptr; }, 1000));
    const int entry = w().Session().KindEntry(kind);
    CMenuElementUI* item =
        w().Connection().DeviceMenu()->FindItem(CDuiString(u"device_" + Utf8ToUtf16(std::to_string(entry))));
    ASSERT_NE(item, nullptr);
    w().Connection().DeviceMenu()->ChooseItem(item);
    WaitIdle();
  }
  // The slot written whole and the device switched to it (the model's slot becomes it).
  void WriteWhole(bool keyboard, int slot) {
    if (keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    WaitIdle();
  }
  // The device's stamp of its active slot is the model's: a full apply finds it up to date.
  void ExpectHeldWhole(const SimulatedDevice& device, bool keyboard) {
    const FirmwareState s = device.State();
    const size_t slot = s.activeSlot;
    EXPECT_EQ(slot, static_cast<size_t>(keyboard ? kb().CurrentSlot() : ms().CurrentProfile()));
    EXPECT_EQ(s.stamps[slot], keyboard ? kb().Model().configStamps[slot] : ms().Model().stamps[slot]);
  }
};

// A setting changed while its device is unplugged is kept: nothing is sent, and the device
// gets it when it is back, though the stamps did not change.
TEST_F(KeptRoads, ASettingChangedWhileTheDeviceIsAwayReachesItOnItsReturn) {
  struct Case {
    std::string name;
    bool keyboard;
    std::function<void()> change;
    std::function<bool(const FirmwareState&)> holds;
  };
  const int sleep = kb().Model().sleepTime == 9 ? 11 : 9;
  const int mouseSleep = ms().Model().sleepTime == 7 ? 8 : 7;
  const int powerDown = ms().Model().powerDownTime == 30 ? 31 : 30;
  const std::vector<Case> cases = {
      {"keyboard sleep time from the header", true, [&] { EnterKeyboardSleepTime(sleep); },
       [&](const FirmwareState& s) { return s.sleepSeconds == sleep * 60; }},
      {"mouse sleep and power-down time from the settings window", false,
       [&] {
         Setting& settings = OpenSettings();
         EnterText(settings, u"Edit_Sleep_Time", Utf8ToUtf16(std::to_string(mouseSleep)));
         EnterText(settings, u"Edit_PD_Time", Utf8ToUtf16(std::to_string(powerDown)));
         CloseSettings();
       },
       [&](const FirmwareState& s) {
         return s.sleepSeconds == mouseSleep * 60 && s.powerDownSeconds == powerDown * 60;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<SimulatedDevice>& device = c.keyboard ? f.keyboard : mouse;
    const DeviceKind kind = c.keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse;
    Unplug(device, kind);
    device->ClearFrames();
    c.change();
    WaitIdle();
    EXPECT_TRUE(device->Frames().empty());
    EXPECT_FALSE(c.holds(device->State()));
    Replug(device, kind, [&] { return c.holds(device->State()); });
    EXPECT_TRUE(c.holds(device->State())) << "the kept setting did not reach the device";
    ExpectHeldWhole(*device, c.keyboard);
  }
}

// A sleep or power setting kept during an apply belongs to the whole device: a slot or
// profile switch before the follow-up does not file it under the old slot.
TEST_F(KeptRoads, ADeviceWideSettingKeptDuringAnApplySurvivesASlotSwitch) {
  // The keyboard: the sleep window while a partial apply runs, then the other slot.
  const int sleep = kb().Model().sleepTime == 9 ? 11 : 9;
  const int slot = kb().CurrentSlot();
  gate.Close();
  w().Keyboard().RequestApply(ApplyRequest::Setting(ApplySetting::Lighting, slot));
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
  EnterKeyboardSleepTime(sleep);
  test::Click(Kb(slot == 0 ? u"DefaultProfile1" : u"DefaultProfile0"));
  EXPECT_EQ(kb().CurrentSlot(), 1 - slot);
  gate.Open();
  WaitIdle();
  WaitIdle();
  EXPECT_EQ(f.keyboard->State().sleepSeconds, sleep * 60);
  ExpectHeldWhole(*f.keyboard, true);

  // The mouse: a power setting while a partial apply runs, then another profile from the list.
  OpenMousePage();
  const int powerDown = ms().Model().powerDownTime == 30 ? 31 : 30;
  const int profile = ms().CurrentProfile();
  gate.Close();
  w().Mouse().RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, profile));
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
  Setting& settings = OpenSettings();
  EnterText(settings, u"Edit_PD_Time", Utf8ToUtf16(std::to_string(powerDown)));
  CloseSettings();
  test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile")), profile == 1 ? 2 : 1);
  gate.Open();
  WaitIdle();
  WaitIdle();
  EXPECT_EQ(mouse->State().powerDownSeconds, powerDown * 60);
  ExpectHeldWhole(*mouse, false);
}

// The profile list takes a choice while the mouse is busy: the page shows it at once and the
// mouse is switched to it after the running apply.
TEST_F(KeptRoads, TheMouseProfileChosenWhileAnApplyRunsIsKept) {
  OpenMousePage();
  const int chosen = ms().CurrentProfile() == 1 ? 2 : 1;
  gate.Close();
  w().Mouse().RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, ms().CurrentProfile()));
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
  auto* list = ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile"));
  test::ChooseComboItem(list, chosen);
  EXPECT_EQ(ms().CurrentProfile(), chosen);
  EXPECT_EQ(list->GetCurSel(), chosen);
  gate.Open();
  WaitIdle();
  WaitIdle();
  EXPECT_EQ(ms().CurrentProfile(), chosen);
  EXPECT_EQ(list->GetCurSel(), chosen);
  EXPECT_EQ(mouse->State().activeSlot, chosen);
  ExpectHeldWhole(*mouse, false);
}

// The mouse's status poll leaves the DPI editor alone while the user types in it; Return
// commits what was typed.
TEST_F(KeptRoads, TheStatusPollLeavesTheDpiEditorBeingTypedIn) {
  OpenMousePage();
  test::Click(Find(u"opt_Mouse_Dpi"));
  CControlUI* editor = Find(u"CurrentDpiEditor");
  const std::u16string typed = test::TextOf(editor) == u"1200" ? u"1600" : u"1200";
  test::Click(editor);
  editor->SetText(u"");
  test::TypeText(editor, typed);
  w().Events().StatusPoll(DeviceKind::Mouse, false, false);
  test::ProcessEvents();
  EXPECT_EQ(test::TextOf(editor), typed);
  test::PressKey(w(), Qt::Key_Return);
  WaitIdle();
  const MouseAdvProfile& adv = ms().Model().adv[static_cast<size_t>(ms().CurrentProfile())];
  EXPECT_EQ(ms().Model().DpiGearText(adv.stages[static_cast<size_t>(adv.currentStage)].gear), Utf16ToUtf8(typed));
  EXPECT_EQ(test::TextOf(editor), typed);
}

// Start-up records the link state it applied for: the first status polls find nothing
// changed, start no apply and leave the configuration files alone.
TEST_F(KeptRoads, TheFirstStatusPollsAfterStartUpStartNoApply) {
  namespace fs = std::filesystem;
  WaitIdle();  // the start-up's applies have ended and saved
  const fs::path folder = ms().DeviceFolder();
  ASSERT_FALSE(folder.empty());
  const fs::path config = ms().ConfigFile();
  const fs::path feature = ms().FeatureFile();
  const auto configTime = fs::last_write_time(config);
  const auto featureTime = fs::last_write_time(feature);
  f.keyboard->ClearFrames();
  mouse->ClearFrames();
  w().Events().StatusPoll(DeviceKind::Mouse, false, false);
  w().Events().StatusPoll(DeviceKind::Keyboard, false, false);
  WaitIdle();
  // One status read each, and nothing else.
  EXPECT_EQ(mouse->Frames().size(), 1u);
  EXPECT_EQ(f.keyboard->Frames().size(), 1u);
  EXPECT_EQ(fs::last_write_time(config), configTime);
  EXPECT_EQ(fs::last_write_time(feature), featureTime);
}


// Keys pressed on the device while a whole write runs: the write sends its older snapshot,
// then the follow-up brings the device in line with what the page shows.
TEST_F(KeptRoads, ADeviceKeyDuringAWholeWriteIsNotUndoneByIt) {
  struct Case {
    std::string name;
    bool keyboard;
    std::function<void()> prepare;
    std::function<void()> press;  // the device changes itself and reports its key
    std::function<bool()> follows;  // the model followed the key
  };
  KeyboardConfigModel& kbModel = kb().Model();
  const auto kbLed = [&]() -> LedMode& {
    return kbModel.slotLedSets[static_cast<size_t>(kb().CurrentSlot())][static_cast<size_t>(kb().CurrentLedMode())];
  };
  int brightness = 0;
  int stage = 0;
  const auto msAdv = [&]() -> MouseAdvProfile& { return ms().Model().adv[static_cast<size_t>(ms().CurrentProfile())]; };
  const std::vector<Case> cases = {
      {"keyboard Fn+brightness", true,
       [&] {
         test::Click(Kb(u"opt_KBPage_Light"));
         test::ChooseComboItem(ControlCast<CComboUI>(Kb(u"btn_KBLed_LedMode")), 2);
         WaitIdle();
         if (kbLed().brightnessvalue >= 6) {
           test::DragSlider(ControlCast<CSliderUI>(Kb(kb_led::kBrightSlider)), 3, 2);
           WaitIdle();
         }
         brightness = kbLed().brightnessvalue + 1;
       },
       [&] {
         w().Events().HandleKey(kEventFunctionKey,
                                {.entry = w().Session().KindEntry(DeviceKind::Keyboard), .code = 319});
       },
       [&] { return kbLed().brightnessvalue == brightness; }},
      {"mouse DPI key", false,
       [&] {
         OpenMousePage();
         stage = msAdv().currentStage == 1 ? 2 : 1;
       },
       [&] {
         w().Events().HandleKey(kEventDpiKey,
                                {.entry = w().Session().KindEntry(DeviceKind::Mouse), .code = stage + 1});
       },
       [&] { return msAdv().currentStage == stage; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice& device = c.keyboard ? *f.keyboard : *mouse;
    c.prepare();
    WaitIdle();
    const int slot = c.keyboard ? kb().CurrentSlot() : ms().CurrentProfile();
    device.EditState([](FirmwareState& s) { s.stamps = {}; });
    gate.Close();
    if (c.keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
    c.press();
    ASSERT_TRUE(c.follows());
    gate.Open();
    WaitIdle();
    WaitIdle();
    ASSERT_TRUE(c.follows());
    ExpectHeldWhole(device, c.keyboard);
    // What the device holds is what a whole write of the model gives it.
    const DeviceHolds held = HoldsOf(device, slot);
    device.EditState([](FirmwareState& s) { s.stamps = {}; });
    if (c.keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    WaitIdle();
    EXPECT_TRUE(HoldsOf(device, slot) == held) << "the write undid the key";
  }
}

// The device takes its other slot or profile by itself during a whole write of slot 0,
// whatever tells the window (the slot or profile key, the keyboard's status report) and
// whichever page is in front: the rest of the write went to slot 1. Slot 1 is written whole
// after the run, and slot 0 counts as not held, so that going back to it writes it whole.
TEST_F(KeptRoads, ADeviceSwitchDuringAWholeWriteLeavesNoSlotHalfWritten) {
  enum class Tells { Key, StatusReport };
  struct Case {
    std::string name;
    bool keyboard;
    Tells tells;
    bool ownPageInFront;
  };
  const std::vector<Case> cases = {
      {"keyboard slot key, keyboard page", true, Tells::Key, true},
      {"keyboard slot key, mouse page", true, Tells::Key, false},
      {"keyboard status report, keyboard page", true, Tells::StatusReport, true},
      {"keyboard status report, mouse page", true, Tells::StatusReport, false},
      {"mouse profile key, mouse page", false, Tells::Key, true},
      {"mouse profile key, keyboard page", false, Tells::Key, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice& device = c.keyboard ? *f.keyboard : *mouse;
    const auto modelStamp = [&](int slot) {
      return c.keyboard ? kb().Model().configStamps[static_cast<size_t>(slot)]
                        : ms().Model().stamps[static_cast<size_t>(slot)];
    };
    const auto current = [&] { return c.keyboard ? kb().CurrentSlot() : ms().CurrentProfile(); };
    // The page in front is the one the header's device menu shows.
    const bool keyboardPage = c.keyboard == c.ownPageInFront;
    ChooseThroughHeader(keyboardPage ? DeviceKind::Keyboard : DeviceKind::Mouse);
    ASSERT_EQ(w().Pages().CurrentPage(), keyboardPage ? DevicePage::Keyboard : DevicePage::Mouse);
    // The device holds slots 1 and 0, differently; then slot 0 is to be written whole.
    for (const int slot : {1, 0}) {
      device.EditState([slot](FirmwareState& s) { s.stamps[static_cast<size_t>(slot)] = 0; });
      WriteWhole(c.keyboard, slot);
    }
    ASSERT_EQ(current(), 0);
    ASSERT_EQ(device.State().stamps[1], modelStamp(1));
    ASSERT_FALSE(HoldsOf(device, 0) == HoldsOf(device, 1)) << "the slots must differ for the road to show";
    const DeviceHolds wholeZero = HoldsOf(device, 0);
    device.EditState([](FirmwareState& s) { s.stamps[0] = 0; });
    gate.Close();
    if (c.keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(0));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(0));
    }
    ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 10000));
    // Part of the slot is written, then the device takes slot 1 and says so.
    const int holds = gate.Holds();
    gate.Pass(6);
    ASSERT_TRUE(test::WaitFor([&] { return gate.Holds() > holds; }, 10000));
    device.EditState([](FirmwareState& s) { s.activeSlot = 1; });
    if (!c.keyboard) {
      mouse->PushInputReport(test::MouseButtons(1 << 6, 1, 0));
      mouse->PushInputReport(test::MouseButtons(0, 1, 0));
    } else if (c.tells == Tells::Key) {
      w().Events().HandleKey(kEventProfileKey, {.entry = w().Session().KindEntry(DeviceKind::Keyboard), .code = 314});
    } else {
      const KeyboardConfigModel& model = kb().Model();
      const int mode = model.slotLedSets[1][0].curselmode;
      f.keyboard->PushInputReport(test::KeyboardStatus(1, static_cast<uint8_t>(model.ledModeMap.at(mode))));
    }
    ASSERT_TRUE(test::WaitFor([&] { return current() == 1; }, 5000)) << "the window did not follow the device";
    ASSERT_TRUE(c.keyboard ? kb().ApplyRunning() : ms().ApplyRunning()) << "the switch came after the write";
    gate.Open();
    for (int i = 0; i < 3; ++i) WaitIdle();

    const FirmwareState s = device.State();
    EXPECT_EQ(s.activeSlot, 1);
    EXPECT_EQ(s.stamps[1], modelStamp(1));
    EXPECT_NE(s.stamps[0], modelStamp(0)) << "slot 0 counts as held though it was cut short";
    if (c.ownPageInFront && c.keyboard) {
      EXPECT_TRUE(test::IsSelected(Kb(u"DefaultProfile1"))) << "the page shows the keyboard's slot";
    } else if (c.ownPageInFront) {
      EXPECT_EQ(ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile"))->GetCurSel(), 1)
          << "the page shows the mouse's profile";
    }
    // Slot 1 holds what a whole write of it gives, field by field.
    const DeviceHolds held = HoldsOf(device, 1);
    device.EditState([](FirmwareState& st) { st.stamps = {}; });
    WriteWhole(c.keyboard, 1);
    EXPECT_TRUE(HoldsOf(device, 1) == held)
        << "slot 1 kept part of slot 0; differs:" << test::Differences(held, HoldsOf(device, 1));
    // Back on slot 0 (as its option on the page asks), the slot is written whole again.
    if (c.keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(0));
    } else {
      w().Mouse().RequestApply(ApplyRequest::SlotSwitch(0));
    }
    WaitIdle();
    EXPECT_EQ(device.State().activeSlot, 0);
    EXPECT_EQ(device.State().stamps[0], modelStamp(0));
    EXPECT_TRUE(HoldsOf(device, 0) == wholeZero)
        << "slot 0 was not written whole; differs:" << test::Differences(wholeZero, HoldsOf(device, 0));
  }
}

// The device leaves and the program ends before the window has handled the removal (its
// settle pause is long here): the page is still shown, and what is changed on it is kept for
// the device that is away.
class AwayRoads : public KeptRoads {
 protected:
  void SetUp() override {
    f.realSettleTimer = true;
    f.deviceSettleMs = 600000;
    Roads::SetUp();
  }
};

// A change kept for a device that is away reaches it also when the program ends before the
// device is back: the files keep it, and the next start finds the slot not held and writes
// it whole.
TEST_F(AwayRoads, AChangeKeptForAnAbsentDeviceReachesItAfterARestart) {
  struct Case {
    std::string name;
    bool keyboard;
    std::function<void()> change;  // made on the device's page while it is away
    std::function<bool(const FirmwareState&)> holds;
    std::function<bool()> kept;  // the window started again shows the change
  };
  const auto keyE = [&] { return kb().Model().slotMaps[static_cast<size_t>(kb().CurrentSlot())].at("btn_KBKey_E").keyCode; };
  const auto stageDpi = [&] {
    const MouseAdvProfile& adv = ms().Model().adv[static_cast<size_t>(ms().CurrentProfile())];
    return ms().Model().DpiGearText(adv.stages[static_cast<size_t>(adv.currentStage)].gear);
  };
  const int sleep = kb().Model().sleepTime == 9 ? 11 : 9;
  const int mouseSleep = ms().Model().sleepTime == 7 ? 8 : 7;
  const int liftOff = ms().Model().liftOffIndex == 0 ? 1 : 0;
  const uint8_t liftOffCode = mouse->State().liftOffCode;
  std::string dpi;
  const std::vector<Case> cases = {
      {"a key and the sleep time from the header", true,
       [&] {
         test::Click(Kb(u"btn_KBKey_E"));
         test::Click(Kb(u"ItemValue0x06_C"));
         ASSERT_EQ(keyE(), 6);
         EnterKeyboardSleepTime(sleep);
       },
       [&](const FirmwareState& s) { return s.sleepSeconds == sleep * 60; }, [&] { return keyE() == 6; }},
      {"a DPI, the sleep time and the lift-off height from the settings window", false,
       [&] {
         test::Click(Find(u"opt_Mouse_Dpi"));
         CControlUI* editor = Find(u"CurrentDpiEditor");
         dpi = test::TextOf(editor) == u"1200" ? "1600" : "1200";
         test::Click(editor);
         editor->SetText(u"");
         test::TypeText(editor, Utf8ToUtf16(dpi));
         test::PressKey(w(), Qt::Key_Return);
         test::ProcessEvents();
         ASSERT_EQ(stageDpi(), dpi);
         Setting& settings = OpenSettings();
         EnterText(settings, u"Edit_Sleep_Time", Utf8ToUtf16(std::to_string(mouseSleep)));
         test::Click(settings.PaintManager().FindControl(liftOff == 1 ? u"LODHeight_High" : u"LODHeight_Low"));
         CloseSettings();
       },
       [&](const FirmwareState& s) { return s.sleepSeconds == mouseSleep * 60 && s.liftOffCode != liftOffCode; },
       [&] { return stageDpi() == dpi; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.keyboard) OpenMousePage();
    const std::shared_ptr<SimulatedDevice>& device = c.keyboard ? f.keyboard : mouse;
    const FirmwareState before = device->State();
    const int slot = c.keyboard ? kb().CurrentSlot() : ms().CurrentProfile();
    ExpectHeldWhole(*device, c.keyboard);
    Unplug(device, c.keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse);
    device->ClearFrames();
    c.change();
    WaitIdle();
    EXPECT_TRUE(device->Frames().empty());

    // The program ends (as the tray menu's "exit" ends it) before the device is back, and
    // starts again with it there.
    w().Tray().ExitApplication();
    f.window.reset();
    test::ProcessEvents(20);
    f.backend.ReplugDevice(device);
    f.Open();
    if (!c.keyboard) OpenMousePage();
    WaitIdle();
    WaitIdle();
    ASSERT_EQ(c.keyboard ? kb().CurrentSlot() : ms().CurrentProfile(), slot);
    EXPECT_TRUE(c.kept()) << "the files did not keep the change";
    EXPECT_FALSE(c.holds(before));
    EXPECT_TRUE(c.holds(device->State())) << "the kept change did not reach the device";
    ExpectHeldWhole(*device, c.keyboard);
    // The device holds what a whole write of the model gives it: the key, the DPI as well.
    const DeviceHolds held = HoldsOf(*device, slot);
    device->EditState([](FirmwareState& st) { st.stamps = {}; });
    if (c.keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    WaitIdle();
    EXPECT_TRUE(HoldsOf(*device, slot) == held) << "the device did not hold the model's settings";
  }
}

// The device is back, and the window has matched it, but its handle follows only at the
// end of the settle pause. A change asked for in that pause waits for the return's full
// apply, which writes it; no run goes to the device without a handle, and no box tells of a
// write that failed.
TEST_F(AwayRoads, AChangeInThePauseAfterADevicesReturnWaitsForItsFullApply) {
  const auto endPause = [&] {
    w().DeviceSettlePause().ExpireForTesting();
  };
  for (const bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
    if (!keyboard) OpenMousePage();
    const std::shared_ptr<SimulatedDevice>& device = keyboard ? f.keyboard : mouse;
    const DeviceKind kind = keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse;
    const int slot = keyboard ? kb().CurrentSlot() : ms().CurrentProfile();
    Unplug(device, kind);
    endPause();  // the window handles the removal
    WaitIdle();
    test::TakeMessageBoxes();
    f.backend.ReplugDevice(device);
    ASSERT_TRUE(test::WaitFor([&] { return w().Session().KindOpen(kind); }, 5000));
    device->ClearFrames();
    // An apply asked for before the pause ends; the window handles nothing between it and
    // the pause's end.
    if (keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    // A run started now would have gone to no device: its end comes after the pause.
    keyboard ? kb().JoinWorkerForTesting() : ms().JoinWorkerForTesting();
    EXPECT_TRUE(device->Frames().empty());
    endPause();
    WaitIdle();
    test::ProcessEvents(50);
    WaitIdle();
    for (const std::string& text : test::TakeMessageBoxes()) ADD_FAILURE() << "a box: " << text;
    EXPECT_FALSE(device->Frames().empty()) << "the return wrote nothing";
    ExpectHeldWhole(*device, keyboard);
  }
}

}  // namespace
}  // namespace zorv
