// Seeded random roads through the main window with the simulated keyboard and mouse, taken as
// the user takes them: arrivals and removals (also out and back before the window handles
// them, and both devices at once), clicks on the pages and small windows (a key through the
// key panel, the lighting, the slot buttons, the header's sleep window, the header's device
// choice, the DPI stages and editor, the mouse's profile list, the settings window's power
// settings, the macro tab's edits of release rows), keys pressed on the devices and slots
// the keyboard takes by status report (whichever page is in front, also during a whole
// write), a keyboard's reset report followed by its removal, full applies and status polls,
// in an order drawn from a fixed seed, with the window sometimes handling nothing between
// steps (so that steps fall into running applies and settle pauses). Some roads start with a
// click on the header's Macros button in the first moments after the window's first paint.
// Later kinds take a device back from elsewhere (switched and rewritten on another computer)
// with a header choice in its settle pause, and the keyboard's profile reset or import with
// the slot key pressed during its question or a slot click while it waits for an apply. The
// wireless roads take the keyboard over the air beside the wired mouse (the link going down
// and coming back in place of the keyboard's cable). After the road settles, for every present
// device: the window holds its live handle and reads it, the device holds the slot or profile
// the window shows with the model's stamp, the files hold the model's stamps, the page shows
// the model's slot, profile and DPI, and the device holds what a whole write of the model
// gives it (keys, lighting, DPI stages, sleep and power settings); the page of an absent
// device is not live and no box is left that the state does not call for; the header shows
// the way to the page that is not in front; no macro holds a key down that did not before. A
// failure prints the seed and the steps; ZORV_ROAD_SEEDS and ZORV_ROAD_STEPS (below) run other
// seeds and shorter roads by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "DeviceHolds.h"
#include "InputReports.h"
#include "MainWindowFixture.h"
#include "app/SettingWnd.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardLightPage.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPairs.h"
#include "macro/MacroPage.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "skin/UIMenu.h"

namespace zorv {
namespace {

using test::KeyboardKeys;
using test::KeyboardReset;
using test::KeyboardStatus;
using test::MainWindowFixture;
using test::MouseButtons;

constexpr size_t kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr size_t kMouseEntry = 1;
constexpr int kSettleMs = 100;  // the pause after a device change, shortened for the roads
constexpr int kSteps = 30;

// A road: its seed, how many kinds of steps it draws from (the first kinds, or more; the
// roads of the first seeds stay as they were when they were chosen), and whether the keyboard
// is reached over the air.
struct Road {
  unsigned seed;
  int kinds;
  bool overTheAir = false;
};
constexpr int kFirstKinds = 16;
constexpr int kSwitchKinds = 22;
constexpr int kAllKinds = 25;
void PrintTo(const Road& road, std::ostream* os) {
  *os << "seed " << road.seed << ", " << road.kinds << " kinds" << (road.overTheAir ? ", over the air" : "");
}

// The roads through every kind of step: `kept`, or (for a run on many seeds by hand, with the
// filter *AllSeeds* or *WirelessSeeds*) ZORV_ROAD_SEEDS="first count" through all kinds.
std::vector<Road> ManyRoads(std::vector<Road> kept, bool overTheAir) {
  if (const char* range = std::getenv("ZORV_ROAD_SEEDS")) {
    std::istringstream in(range);
    unsigned first = 0;
    unsigned count = 0;
    in >> first >> count;
    std::vector<Road> roads;
    for (unsigned s = first; s < first + count; ++s) roads.push_back({s, kAllKinds, overTheAir});
    return roads;
  }
  return kept;
}

// The steps of a road: kSteps, or (to find the shortest road to a failure by hand) the first
// ZORV_ROAD_STEPS of them.
int RoadSteps() {
  const char* steps = std::getenv("ZORV_ROAD_STEPS");
  return steps != nullptr ? std::clamp(std::atoi(steps), 0, kSteps) : kSteps;
}

class RandomRoads : public ::testing::TestWithParam<Road> {
 protected:
  CZorvMainWnd& w() { return *f.window; }
  KeyboardController& kb() { return w().Keyboard(); }
  MouseController& ms() { return w().Mouse(); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  CControlUI* Find(const char16_t* name) { return f.Find(name); }

  // `earlyClick`: the header's Macros button is clicked as soon as the window is painted,
  // before the start-up's second half; the road then goes back to the device page.
  // `overTheAir`: the keyboard only the wireless link reaches, beside the wired mouse.
  void Start(bool earlyClick, bool overTheAir, std::vector<std::string>& log) {
    // The roads fall into settle pauses as time goes: the window's own timer, shortened.
    f.realSettleTimer = true;
    f.deviceSettleMs = kSettleMs;
    f.resetReturnMs = 3 * kSettleMs;
    overTheAir_ = overTheAir;
    if (overTheAir) {
      air_ = f.AddKeyboardOverTheAir();
      linkUp_ = true;
    } else {
      f.keyboard = f.backend.AddSampleKeyboard();
    }
    f.mouse = f.backend.AddSampleMouse();
    if (earlyClick) {
      log.emplace_back("early-macros-click");
      ASSERT_NO_FATAL_FAILURE(f.Create());
      w().PaintManager().RunAfterFirstPaint([this] { test::Click(Find(main_wnd::kMacroTab)); });
      ASSERT_TRUE(test::WaitFor([&] { return w().StartupFinished(); }, 15000));
      test::ProcessEvents();
      ExpectHeaderShowsTheOtherPage();
      test::Click(Find(main_wnd::kBackToDevice));
    } else {
      f.Open();
    }
    Settle();
    if (overTheAir) ChooseThroughHeader(kKeyboardEntry);
    for (const MacroGroup& group : w().MacroStore().Groups()) {
      for (const MacroEntry& macro : group.MacroInfo) unpairedAtStart_[macro.MacroGuid] = UnpairedActions(macro.macData);
    }
    // One key place of both slots switches to the other slot (the keyboard's profile key).
    KeyboardConfigModel& model = kb().Model();
    for (auto& [name, key] : model.slotMaps[0]) {
      const size_t bar = key.matrixPos.find('_');
      if (bar == std::string::npos || key.matrixPos.size() != bar + 2) continue;
      profileKeyPlace_ = std::stoi(key.matrixPos.substr(0, bar)) * 8 + (key.matrixPos[bar + 1] - '0');
      for (auto& map : model.slotMaps) {
        if (auto found = map.find(name); found != map.end()) found->second.keyCode = 312;
      }
      break;
    }
    // The keyboard holds both slots with that key.
    for (const int slot : {1, 0}) {
      KeyboardDevice().EditState([](FirmwareState& s) { s.stamps = {}; });
      test::Click(Kb(slot == 0 ? u"DefaultProfile0" : u"DefaultProfile1"));
      Settle();
    }
  }
  bool Idle() { return !kb().IsBusy() && !ms().IsBusy(); }
  // The keyboard the roads talk to (over the air, or on its cable), whether the window can
  // reach it, and whether it is on its cable.
  SimulatedDevice& KeyboardDevice() { return overTheAir_ ? *air_ : *f.keyboard; }
  bool KeyboardThere() const { return overTheAir_ ? linkUp_ : Plugged(f.keyboard); }
  bool KeyboardCabled() const { return !overTheAir_ && Plugged(f.keyboard); }
  // An input report of the keyboard, the way it is reached.
  void KeyboardReport(const std::vector<uint8_t>& report) {
    if (overTheAir_) {
      f.wireless->SendInputReport(report);
    } else {
      f.keyboard->PushInputReport(report);
    }
  }
  // The keyboard takes its other slot itself and says so with its profile key.
  void PressProfileKey() {
    if (profileKeyPlace_ < 0 || !KeyboardThere()) return;
    KeyboardDevice().EditState([](FirmwareState& s) { s.activeSlot = s.activeSlot == 0 ? 1 : 0; });
    KeyboardReport(KeyboardKeys({profileKeyPlace_}));
    KeyboardReport(KeyboardKeys({}));
  }
  // The keyboard goes out of the link's reach (the link goes down; a connect request is not
  // answered), or comes back in reach (the component answers a pending request, else asks to
  // be connected again).
  void ToggleLink() {
    linkUp_ = !linkUp_;
    f.wireless->SetConnectOutcome(linkUp_ ? kWirelessConnected : 0);
    if (!linkUp_) {
      f.wireless->Emit(kWirelessDisconnected, "");
    } else {
      f.wireless->Emit(w().Session().WirelessPending() ? kWirelessConnected : kWirelessConnectAgain, "");
    }
  }
  void LinkDownAndUp() {
    if (linkUp_) ToggleLink();
    ToggleLink();
  }
  // The window has handled every device change: each present device's handle is routed to
  // its kind, and no handle of a device that is out.
  bool Routed(DeviceKind kind, size_t entry, bool there) {
    const std::shared_ptr<HidDevice> handle = w().Link().transport().FeatureHandle(kind);
    if (!there) return handle == nullptr;
    return handle != nullptr && handle == w().Devices()->WriteHandle(entry) && handle->Attached();
  }
  bool AllRouted() {
    return Routed(DeviceKind::Keyboard, kKeyboardEntry, KeyboardCabled()) &&
           Routed(DeviceKind::Mouse, kMouseEntry, Plugged(f.mouse));
  }
  // Each present device is on the slot or profile the window shows, with its stamp.
  bool DevicesAgree() {
    if (KeyboardThere()) {
      const auto s = static_cast<size_t>(kb().CurrentSlot());
      const FirmwareState state = KeyboardDevice().State();
      if (state.activeSlot != s || state.stamps[s] != kb().Model().configStamps[s]) return false;
    }
    if (Plugged(f.mouse)) {
      const auto p = static_cast<size_t>(ms().CurrentProfile());
      const FirmwareState state = f.mouse->State();
      if (state.activeSlot != p || state.stamps[p] != ms().Model().stamps[p]) return false;
    }
    return true;
  }
  // On a loaded machine the settle pauses of several changes, the polls and the applies they
  // start take longer than a fixed wait, with idle moments between them: wait for the changes
  // to be handled, for the applies, and (for a while) for the devices to agree with the window;
  // the checks then say whether they do.
  void Settle() {
    for (int round = 0; round < 2; ++round) {
      test::ProcessEvents(4 * kSettleMs);
      test::WaitFor([&] { return AllRouted(); }, 20000);
      test::WaitFor([&] { return Idle(); }, 20000);
    }
    test::WaitFor([&] { return Idle() && DevicesAgree(); }, 20000);
    test::ProcessEvents(100);
    test::WaitFor([&] { return Idle(); }, 20000);
  }

  bool Plugged(const std::shared_ptr<SimulatedDevice>& d) const { return d != nullptr && d->IsPlugged(); }
  void Toggle(const std::shared_ptr<SimulatedDevice>& d) {
    if (Plugged(d)) {
      f.backend.RemoveDevice(d);
    } else {
      f.backend.ReplugDevice(d);
    }
  }
  // Out and back with nothing handled between (a device that is out only comes back).
  void OutAndBack(bool keyboard, bool mouse) {
    if (keyboard && Plugged(f.keyboard)) f.backend.RemoveDevice(f.keyboard);
    if (mouse && Plugged(f.mouse)) f.backend.RemoveDevice(f.mouse);
    if (keyboard) f.backend.ReplugDevice(f.keyboard);
    if (mouse) f.backend.ReplugDevice(f.mouse);
  }

  // The header offers the page that is not in front: the Macros button over a device page
  // (not over the page of the keyboard on the air, which takes no macros), the Device button
  // over the macro tab.
  void ExpectHeaderShowsTheOtherPage() {
    const bool macroTab = w().Pages().CurrentPage() == DevicePage::Macro;
    const bool keyboardOnTheAir =
        w().Session().WirelessMode() && w().Pages().CurrentPage() == DevicePage::Keyboard;
    EXPECT_EQ(Find(main_wnd::kMacroTab)->IsVisible(), !macroTab && !keyboardOnTheAir) << "the Macros button";
    EXPECT_EQ(Find(main_wnd::kBackToDevice)->IsVisible(), macroTab) << "the Device button";
  }

  // The keyboard takes its other slot itself and says so with a status report.
  void KeyboardSlotByStatus() {
    uint8_t next = 0;
    KeyboardDevice().EditState([&](FirmwareState& s) {
      s.activeSlot = s.activeSlot == 0 ? 1 : 0;
      next = s.activeSlot;
    });
    const KeyboardConfigModel& model = kb().Model();
    const int mode = model.slotLedSets[next][0].curselmode;
    const auto code = model.ledModeMap.find(mode);
    KeyboardReport(KeyboardStatus(next, code != model.ledModeMap.end() ? static_cast<uint8_t>(code->second) : 0));
  }
  // The mouse takes its next profile itself and says so with the key (button 6, which reaches
  // key 6 on the sample mouse), when that key cycles the profiles in the profile the mouse is
  // on; in another profile the key does something else, and the mouse stays.
  void MouseProfileKey(std::vector<std::string>& log) {
    const MouseKeyMap& keys = ms().Model().keyMaps[f.mouse->State().activeSlot];
    const auto key = keys.find(MouseKeyName(6));
    if (key == keys.end() || key->second.code != mouse_fn::kProfileCycle) {
      log.back() += "-not-here";
      return;
    }
    uint8_t next = 0;
    f.mouse->EditState([&](FirmwareState& s) {
      s.activeSlot = static_cast<uint8_t>((s.activeSlot + 1) % 3);
      next = s.activeSlot;
    });
    f.mouse->PushInputReport(MouseButtons(1 << 6, next, 0));
    f.mouse->PushInputReport(MouseButtons(0, next, 0));
  }
  // A whole write of the slot the device is on starts (as when another computer wrote it).
  void StartWholeWrite(bool keyboard) {
    SimulatedDevice& device = keyboard ? KeyboardDevice() : *f.mouse;
    device.EditState([](FirmwareState& s) { s.stamps[s.activeSlot] = 0; });
    if (keyboard) {
      w().Keyboard().PostApply(ApplyRequest::Full(kb().CurrentSlot()));
    } else {
      w().Mouse().PostApply(ApplyRequest::Full(ms().CurrentProfile()));
    }
    test::ProcessEvents(30);
  }

  // On the macro tab: a macro with a release row, the row deleted or its "released" unticked
  // in the action popup; sometimes back to the device page after it.
  void MacroReleaseEdit(std::mt19937& rng, std::vector<std::string>& log) {
    if (Find(main_wnd::kMacroTab)->IsVisible()) Tap(Find(main_wnd::kMacroTab));
    test::ProcessEvents();
    auto* tree = ControlCast<CTreeViewUI>(Find(u"tre_Macro_GroupDisplay"));
    auto* list = ControlCast<CListUI>(Find(u"list_Macro_KeyDisplay"));
    if (tree == nullptr || list == nullptr || w().Pages().CurrentPage() != DevicePage::Macro) return;
    // The tree's macro nodes, in order, with a release row.
    std::vector<std::pair<int, int>> candidates;  // tree item, release row
    int item = 0;
    for (const MacroGroup& group : w().MacroStore().Groups()) {
      ++item;
      for (const MacroEntry& macro : group.MacroInfo) {
        for (int i = 0; i < macro.macData.num && i < kMaxMacroActions; ++i) {
          if (macro.macData.macSta[i] == macro_state::kReleased && PressOrRelease(macro.macData, i)) {
            candidates.emplace_back(item, i);
            break;
          }
        }
        ++item;
      }
    }
    if (candidates.empty() || item != tree->GetCount()) return;
    const auto [node, row] = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
    Tap(tree->GetItemAt(node));
    test::ProcessEvents();
    if (row >= list->GetCount()) return;
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      log.back() += "-delete-" + std::to_string(row);
      list->SelectItem(row, false, false);
      Tap(Find(u"btn_Macro_Delete"));
    } else {
      log.back() += "-untick-" + std::to_string(row);
      test::WhenWindowShown(
          u"CPopMacroSetWnd",
          [](WindowImplBase& popup) {
            if (CControlUI* released = popup.PaintManager().FindControl(u"btn_Motify_Status")) test::Click(released);
            test::Click(popup.PaintManager().FindControl(u"btn_Motify_Apply"));
          },
          3000, /*required=*/false);
      Tap(w().PaintManager().FindSubControlByName(list->GetItemAt(row), u"modify"));
    }
    test::ProcessEvents();
    f.boxes.clear();  // the word that refuses an edit
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      log.back() += "-back";
      Tap(Find(main_wnd::kBackToDevice));
    }
  }

  // A click on a control, as the user gives it: only while the control is on screen. A step's
  // earlier click lets the window handle what came meanwhile (a device went out in the step
  // before), and the page it took down no longer has the control to click.
  static void Tap(CControlUI* control) {
    if (control == nullptr || control->GetManager() == nullptr || control->GetManager()->GetWindow() == nullptr) {
      return;
    }
    test::Click(control);
  }

  // The page of that kind is in front and takes clicks (its device is there as the window
  // knows it, the no-device box is not over it).
  bool PageLive(DevicePage page) {
    return w().Pages().CurrentPage() == page && w().Session().DeviceOpen() &&
           w().Connection().ConnectionBoxKind() == 0;
  }

  // The header's device choice: its button opens the menu of the present devices.
  void ChooseThroughHeader(size_t entry) {
    Tap(Find(u"btn_DeviceSel"));
    if (!test::WaitFor([&] { return w().Connection().DeviceMenu() != nullptr; }, 1000)) return;
    CMenuElementUI* item =
        w().Connection().DeviceMenu()->FindItem(CDuiString(u"device_" + Utf8ToUtf16(std::to_string(entry))));
    if (item != nullptr) {
      w().Connection().DeviceMenu()->ChooseItem(item);
    } else {
      w().Connection().DeviceMenu()->Close();
    }
    test::ProcessEvents();
  }
  // The settings window over the main window, as its settings button opens it (not modal
  // here, so that the road goes on while it is open), one power setting changed in it. The
  // main window may close it while events are handled (a device change): then the step ends.
  void ChangeInSettings(std::mt19937& rng, std::vector<std::string>& log) {
    Setting::Options options;
    options.programFolder = f.Folder();
    options.answers = &w().Windows();
    auto* window = new Setting(std::move(options));
    const HWND hwnd = window->Create(w().GetHWND(), u"setting", kMainWindowStyle, 0);
    const auto open = [hwnd] { return IsWindow(hwnd); };
    const auto control = [&](const char16_t* name) { return open() ? window->PaintManager().FindControl(name) : nullptr; };
    test::WaitFor([&] { return !open() || window->PaintManager().IsFirstLayoutDone(); });
    test::ProcessEvents();
    if (CControlUI* more = control(u"opt_more")) Tap(more);
    test::ProcessEvents();
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      const int minutes = std::uniform_int_distribution<int>(2, 9)(rng);
      log.back() += "-sleep-" + std::to_string(minutes);
      if (CControlUI* edit = control(u"Edit_Sleep_Time")) {
        Tap(edit);
        if (open()) {
          edit->SetText(u"");
          test::TypeText(edit, Utf8ToUtf16(std::to_string(minutes)));
        }
        if (open()) test::PressKey(*window, Qt::Key_Return);
        test::ProcessEvents();
      }
    } else {
      const bool high = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
      log.back() += high ? "-lift-off-high" : "-lift-off-low";
      if (CControlUI* option = control(high ? u"LODHeight_High" : u"LODHeight_Low")) Tap(option);
    }
    if (open()) CWindowWnd::FromHandle(hwnd)->DestroyWindow();
    test::ProcessEvents();
  }

  // ---- what the user does on the pages (nothing when the page is not live)

  void KeyboardPageStep(std::mt19937& rng, std::vector<std::string>& log) {
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
      case 0: {
        // A key through the key panel.
        static constexpr const char16_t* kKeys[] = {u"btn_KBKey_E", u"btn_KBKey_R", u"btn_KBKey_T"};
        static constexpr const char16_t* kValues[] = {u"ItemValue0x06_C", u"ItemValue0x52_Up"};
        const size_t key = std::uniform_int_distribution<size_t>(0, 2)(rng);
        const size_t value = std::uniform_int_distribution<size_t>(0, 1)(rng);
        log.push_back("key-" + std::to_string(key) + "-" + std::to_string(value));
        Tap(Kb(u"opt_KBPage_Key"));
        Tap(Kb(kKeys[key]));
        if (CControlUI* item = Kb(kValues[value]); item != nullptr && item->IsVisible()) Tap(item);
        break;
      }
      case 1: {
        const int mode = std::uniform_int_distribution<int>(1, 3)(rng);
        log.push_back("lighting-mode-" + std::to_string(mode));
        Tap(Kb(u"opt_KBPage_Light"));
        // The page may have stopped taking clicks meanwhile (a device change handled during the
        // click on the tab): the list is then hidden.
        auto* combo = ControlCast<CComboUI>(Kb(u"btn_KBLed_LedMode"));
        if (combo != nullptr && combo->IsVisible() && combo->IsEnabled()) test::ChooseComboItem(combo, mode);
        break;
      }
      case 2: {
        const int value = std::uniform_int_distribution<int>(1, 4)(rng);
        log.push_back("brightness-" + std::to_string(value));
        Tap(Kb(u"opt_KBPage_Light"));
        auto* slider = ControlCast<CSliderUI>(Kb(kb_led::kBrightSlider));
        if (slider != nullptr && slider->IsVisible() && slider->IsEnabled()) test::DragSlider(slider, value, 2);
        break;
      }
      case 3: {
        const int slot = std::uniform_int_distribution<int>(0, 1)(rng);
        log.push_back("slot-" + std::to_string(slot));
        Tap(Kb(slot == 0 ? u"DefaultProfile0" : u"DefaultProfile1"));
        break;
      }
      default: {
        const int minutes = std::uniform_int_distribution<int>(2, 9)(rng);
        log.push_back("keyboard-sleep-" + std::to_string(minutes));
        f.EnterSleepTime(minutes);
        break;
      }
    }
  }

  void MousePageStep(std::mt19937& rng, std::vector<std::string>& log) {
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: {
        const int stage = std::uniform_int_distribution<int>(1, 3)(rng);
        log.push_back("dpi-stage-" + std::to_string(stage));
        Tap(Find(u"opt_Mouse_Dpi"));
        Tap(Find(stage == 1 ? u"chk_MouseAdv_SelDPI1" : stage == 2 ? u"chk_MouseAdv_SelDPI2" : u"chk_MouseAdv_SelDPI3"));
        break;
      }
      case 1: {
        const char16_t* dpi = std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? u"1200" : u"1600";
        log.push_back("dpi-" + Utf16ToUtf8(dpi));
        Tap(Find(u"opt_Mouse_Dpi"));
        CControlUI* editor = Find(u"CurrentDpiEditor");
        Tap(editor);
        // The user types only into the field that took the click (the page may have stopped
        // taking clicks meanwhile, a device change handled during the click on the tab).
        if (!editor->IsFocused()) break;
        editor->SetText(u"");
        test::TypeText(editor, dpi);
        test::PressKey(w(), Qt::Key_Return);
        break;
      }
      case 2: {
        const int profile = std::uniform_int_distribution<int>(0, 2)(rng);
        log.push_back("profile-" + std::to_string(profile));
        auto* combo = ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile"));
        if (combo != nullptr && combo->IsVisible() && combo->IsEnabled()) test::ChooseComboItem(combo, profile);
        break;
      }
      default: {
        const int minutes = std::uniform_int_distribution<int>(2, 9)(rng);
        log.push_back("mouse-sleep-" + std::to_string(minutes));
        f.EnterSleepTime(minutes);
        break;
      }
    }
  }

  // A device comes back switched to another slot and rewritten on another computer (out and
  // back before the window handled it), and the user chooses a device in the header at once,
  // in its settle pause.
  void BackElsewhereThenHeader(std::mt19937& rng, std::vector<std::string>& log) {
    const bool keyboard = !overTheAir_ && std::uniform_int_distribution<int>(0, 1)(rng) == 0;
    const size_t chosen = std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? kKeyboardEntry : kMouseEntry;
    log.emplace_back(std::string(keyboard ? "keyboard" : "mouse") + "-back-elsewhere-header-" +
                     (chosen == kKeyboardEntry ? "keyboard" : "mouse"));
    const std::shared_ptr<SimulatedDevice>& device = keyboard ? f.keyboard : f.mouse;
    if (Plugged(device)) f.backend.RemoveDevice(device);
    device->EditState([keyboard](FirmwareState& s) {
      s.activeSlot = static_cast<uint8_t>(keyboard ? (s.activeSlot == 0 ? 1 : 0) : (s.activeSlot + 1) % 3);
      for (FirmwareSlot& slot : s.slots) {
        slot.keys.fill(0x2A);
        slot.lighting.fill(0x11);
      }
      s.stamps.fill(0x7777);
    });
    f.backend.ReplugDevice(device);
    ChooseThroughHeader(chosen);
  }

  // An item of the keyboard page's "more" menu, as the menu answers the page (a running
  // write's progress cover can keep the user's click from the menu's button meanwhile).
  void Menu(const char16_t* item) { w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(item); }
  // The keyboard's profile reset, or the import of one profile (the slot's own, with another
  // key A), confirmed after the keyboard took its other slot by its key while the question was
  // open.
  void ResetOrImportWithTheSlotKey(std::mt19937& rng, std::vector<std::string>& log) {
    const bool import = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    const int pause = std::uniform_int_distribution<int>(0, 2)(rng) * 40;
    log.emplace_back(import ? "keyboard-import-slot-key" : "keyboard-reset-slot-key");
    if (!PageLive(DevicePage::Keyboard)) return;
    const std::filesystem::path file = f.Folder() / "road.KB.Config";
    if (import) {
      nlohmann::json document = kb().Model().BuildExportCurJson();
      document["KBconfig"]["KBKey"]["btn_KBKey_A"] = std::uniform_int_distribution<int>(41, 44)(rng);
      if (!WriteFileAtomic(file, document.dump())) return;
      SetFileDialogHook([file](HWND, const FileDialogRequest&) { return file; });
    }
    test::WhenWindowShown(u"MsgWnd", [this, pause](WindowImplBase& box) {
      PressProfileKey();
      test::ProcessEvents(pause);
      if (CControlUI* confirm = box.PaintManager().FindControl(u"confirm_btn")) Tap(confirm);
    });
    Menu(import ? u"Import" : u"Reset");
    SetFileDialogHook({});
  }
  // The keyboard's profile reset confirmed while a whole write runs (it waits for the write's
  // end), and a click on the other slot meanwhile.
  void ResetWaitingThenSlotClick(std::mt19937& rng, std::vector<std::string>& log) {
    log.emplace_back("keyboard-reset-waits-slot-click");
    if (!PageLive(DevicePage::Keyboard)) return;
    kb().RequestApply(ApplyRequest::Full(kb().CurrentSlot()));
    test::AnswerMessageBox(true);
    Menu(u"Reset");
    const int other = kb().CurrentSlot() == 0 ? 1 : 0;
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) test::ProcessEvents(20);
    Tap(Kb(other == 0 ? u"DefaultProfile0" : u"DefaultProfile1"));
  }

  // One step drawn from `rng`; its name goes into the log.
  void Step(std::mt19937& rng, std::vector<std::string>& log) {
    const int profile = ms().CurrentProfile();
    switch (std::uniform_int_distribution<int>(0, GetParam().kinds - 1)(rng)) {
      case 0:
        if (overTheAir_) {
          log.emplace_back(linkUp_ ? "link-down" : "link-up");
          ToggleLink();
          break;
        }
        log.emplace_back(Plugged(f.keyboard) ? "keyboard-out" : "keyboard-in");
        Toggle(f.keyboard);
        break;
      case 1:
        log.emplace_back(Plugged(f.mouse) ? "mouse-out" : "mouse-in");
        Toggle(f.mouse);
        break;
      case 2:
        if (overTheAir_) {
          log.emplace_back("link-down-and-up");
          LinkDownAndUp();
          break;
        }
        log.emplace_back("keyboard-out-and-back");
        OutAndBack(true, false);
        break;
      case 3:
        log.emplace_back("mouse-out-and-back");
        OutAndBack(false, true);
        break;
      case 4:
        log.emplace_back("both-out-and-back");
        if (overTheAir_) LinkDownAndUp();
        OutAndBack(!overTheAir_, true);
        break;
      case 5:
      case 6:
      case 7:
        // The page in front takes the user's clicks.
        if (PageLive(DevicePage::Keyboard)) {
          KeyboardPageStep(rng, log);
        } else if (PageLive(DevicePage::Mouse)) {
          MousePageStep(rng, log);
        } else {
          log.emplace_back("no-live-page");
        }
        break;
      case 8: {
        const size_t entry = std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? kKeyboardEntry : kMouseEntry;
        log.emplace_back(entry == kKeyboardEntry ? "header-keyboard" : "header-mouse");
        ChooseThroughHeader(entry);
        break;
      }
      case 9:
        log.emplace_back("settings");
        ChangeInSettings(rng, log);
        break;
      case 10:
        log.emplace_back("keyboard-profile-key");
        PressProfileKey();
        break;
      case 11: {
        log.emplace_back("mouse-dpi-key");
        if (!Plugged(f.mouse)) break;
        // The mouse takes its second stage itself (the stage count byte of its DPI table) and
        // says so with the key.
        uint8_t active = 0;
        f.mouse->EditState([&](FirmwareState& s) {
          active = s.activeSlot;
          s.active().dpiTable[1] = 2;
        });
        f.mouse->PushInputReport(MouseButtons(1 << 5, active, 2));
        f.mouse->PushInputReport(MouseButtons(0, active, 2));
        break;
      }
      case 12:
        log.emplace_back("mouse-profile-key");
        if (Plugged(f.mouse)) MouseProfileKey(log);
        break;
      case 13:
        log.emplace_back("full-applies");
        w().Keyboard().PostApply(ApplyRequest::Full(kb().CurrentSlot()));
        w().Mouse().PostApply(ApplyRequest::Full(profile));
        break;
      case 16:
        log.emplace_back("keyboard-status-slot");
        if (KeyboardThere()) KeyboardSlotByStatus();
        break;
      case 17:
        log.emplace_back("keyboard-whole-write-then-status-slot");
        if (KeyboardThere()) {
          StartWholeWrite(true);
          KeyboardSlotByStatus();
        }
        break;
      case 18:
        log.emplace_back("mouse-whole-write-then-profile-key");
        if (Plugged(f.mouse)) {
          StartWholeWrite(false);
          MouseProfileKey(log);
        }
        break;
      case 19:
        // Over the air: the reset report, then the link goes down.
        log.emplace_back(overTheAir_ ? "keyboard-reset-report-then-link-down" : "keyboard-reset-report-then-out");
        if (overTheAir_ && linkUp_) {
          KeyboardReport(KeyboardReset());
          test::ProcessEvents(50);
          ToggleLink();
        } else if (Plugged(f.keyboard)) {
          f.keyboard->PushInputReport(KeyboardReset());
          test::ProcessEvents(50);
          f.backend.RemoveDevice(f.keyboard);
        }
        break;
      case 20:
        log.emplace_back("macro-release-edit");
        MacroReleaseEdit(rng, log);
        break;
      case 21:
        log.emplace_back("back-to-device-page");
        if (Find(main_wnd::kBackToDevice)->IsVisible()) Tap(Find(main_wnd::kBackToDevice));
        break;
      case 22:
        BackElsewhereThenHeader(rng, log);
        break;
      case 23:
        ResetOrImportWithTheSlotKey(rng, log);
        break;
      case 24:
        ResetWaitingThenSlotClick(rng, log);
        break;
      case 14:
        log.emplace_back("keyboard-poll");
        PostToUiThread([&w = w()] { w.Events().StatusPoll(DeviceKind::Keyboard, false, false); });
        break;
      default:
        log.emplace_back("mouse-poll");
        PostToUiThread([&w = w()] { w.Events().StatusPoll(DeviceKind::Mouse, false, false); });
        break;
    }
    // The window handles nothing, a little, or all of it before the next step.
    const int wait = std::uniform_int_distribution<int>(0, 3)(rng);
    if (wait > 0) test::ProcessEvents(wait == 3 ? 3 * kSettleMs : wait * 20);
  }

  // The device holds what a whole write of the model gives it: what it holds now equals what
  // it holds after the model's slot was written whole once more.
  void ExpectHoldsTheModel(SimulatedDevice& device, bool keyboard, int slot) {
    const test::DeviceHolds held = test::HoldsOf(device, slot);
    device.EditState([](FirmwareState& s) { s.stamps = {}; });
    if (keyboard) {
      w().Keyboard().RequestApply(ApplyRequest::Full(slot));
    } else {
      w().Mouse().RequestApply(ApplyRequest::Full(slot));
    }
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, 20000));
    test::ProcessEvents(20);
    const test::DeviceHolds now = test::HoldsOf(device, slot);
    EXPECT_TRUE(now == held) << (keyboard ? "the keyboard" : "the mouse")
                             << " does not hold what the window shows; differs:" << test::Differences(held, now);
  }
  int FileStamp(const std::filesystem::path& feature, int slot) {
    return PrivateProfile::GetInt(feature, "RANDOM", "Profile" + std::to_string(slot), -1);
  }

  void CheckSettled() {
    const bool keyboardThere = KeyboardThere();
    const bool cabled = KeyboardCabled();
    const bool mouseThere = Plugged(f.mouse);
    FindDev& devices = *w().Devices();
    EXPECT_EQ(devices.IsPresent(kKeyboardEntry), cabled);
    EXPECT_EQ(devices.IsPresent(kMouseEntry), mouseThere);
    EXPECT_EQ(w().Events().RunningReaders(), static_cast<size_t>(cabled) + static_cast<size_t>(mouseThere))
        << "one reader per present device";
    EXPECT_EQ(w().Session().KindOpen(DeviceKind::Keyboard), keyboardThere);
    EXPECT_TRUE(Routed(DeviceKind::Keyboard, kKeyboardEntry, cabled));
    EXPECT_TRUE(Routed(DeviceKind::Mouse, kMouseEntry, mouseThere));
    // What the window shows: a present device's page, live; with none, the box over the page.
    const bool anyThere = keyboardThere || mouseThere;
    EXPECT_EQ(w().Session().DeviceOpen(), anyThere);
    if (anyThere) {
      const int shown = w().Session().CurrentDeviceIndex();
      const bool reached = shown == static_cast<int>(kKeyboardEntry) ? keyboardThere
                           : shown >= 0 && devices.IsPresent(static_cast<size_t>(shown));
      EXPECT_TRUE(reached) << "shown entry " << shown;
      EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
    } else {
      EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
    }
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    std::string texts;
    for (const std::string& text : boxes) texts += " \"" + text + "\"";
    EXPECT_EQ(boxes.size(), anyThere ? 0u : 1u) << "no box the state does not call for:" << texts;
    EXPECT_TRUE(f.boxes.empty());
    ExpectHeaderShowsTheOtherPage();
    for (const MacroGroup& group : w().MacroStore().Groups()) {
      for (const MacroEntry& macro : group.MacroInfo) {
        const auto start = unpairedAtStart_.find(macro.MacroGuid);
        EXPECT_LE(UnpairedActions(macro.macData), start != unpairedAtStart_.end() ? start->second : 0)
            << "a macro holds a key down: " << Utf16ToUtf8(macro.MacroName);
      }
    }

    if (keyboardThere) {
      const int slot = kb().CurrentSlot();
      const auto s = static_cast<size_t>(slot);
      const FirmwareState state = KeyboardDevice().State();
      EXPECT_EQ(state.activeSlot, s) << "the keyboard holds the slot the window shows";
      EXPECT_EQ(state.stamps[s], kb().Model().configStamps[s]);
      EXPECT_EQ(FileStamp(kb().FeatureFile(), slot), kb().Model().configStamps[s]);
      if (cabled) {
        EXPECT_EQ(f.keyboard->OpenHandles(), 2);
      }
      if (w().Pages().CurrentPage() == DevicePage::Keyboard) {
        EXPECT_TRUE(test::IsSelected(Kb(slot == 0 ? u"DefaultProfile0" : u"DefaultProfile1")))
            << "the page shows the keyboard's slot";
      }
      ExpectHoldsTheModel(KeyboardDevice(), true, slot);
    }
    if (mouseThere) {
      const int profile = ms().CurrentProfile();
      const auto p = static_cast<size_t>(profile);
      EXPECT_EQ(f.mouse->State().activeSlot, p) << "the mouse holds the profile the window shows";
      EXPECT_EQ(f.mouse->State().stamps[p], ms().Model().stamps[p]);
      EXPECT_EQ(FileStamp(ms().FeatureFile(), profile), ms().Model().stamps[p]);
      EXPECT_EQ(f.mouse->OpenHandles(), 2);
      if (w().Pages().CurrentPage() == DevicePage::Mouse) {
        EXPECT_EQ(ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile"))->GetCurSel(), profile)
            << "the page shows the mouse's profile";
        const MouseAdvProfile& adv = ms().Model().adv[p];
        EXPECT_EQ(Utf16ToUtf8(test::TextOf(Find(u"CurrentDpiEditor"))),
                  ms().Model().DpiGearText(adv.stages[static_cast<size_t>(adv.currentStage)].gear))
            << "the page shows the stage's DPI";
      }
      ExpectHoldsTheModel(*f.mouse, false, profile);
    }
  }

  MainWindowFixture f;
  int profileKeyPlace_ = -1;
  bool overTheAir_ = false;
  std::shared_ptr<SimulatedDevice> air_;  // the keyboard over the air
  bool linkUp_ = false;                   // the wireless link is up, as the road left it
  std::map<std::string, int> unpairedAtStart_;  // macro GUID -> presses and releases without a partner
};

TEST_P(RandomRoads, TheDevicesHoldWhatTheWindowShowsAfterEveryRoad) {
  const unsigned seed = GetParam().seed;
  std::mt19937 rng(seed);
  std::vector<std::string> log;
  const bool earlyClick = GetParam().kinds > kFirstKinds && std::uniform_int_distribution<int>(0, 3)(rng) == 0;
  ASSERT_NO_FATAL_FAILURE(Start(earlyClick, GetParam().overTheAir, log));
  for (int i = 0; i < RoadSteps(); ++i) Step(rng, log);
  // Every device comes back at the end, so that the road ends with something to compare.
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
    if (overTheAir_ && !linkUp_) {
      log.emplace_back("link-back");
      ToggleLink();
    }
    for (std::shared_ptr<SimulatedDevice>* d : {&f.keyboard, &f.mouse}) {
      if (*d != nullptr && !Plugged(*d)) {
        log.emplace_back("back-in");
        f.backend.ReplugDevice(*d);
      }
    }
  }
  Settle();
  std::ostringstream road;
  road << "seed " << seed << ", steps:";
  for (const std::string& step : log) road << ' ' << step;
  SCOPED_TRACE(road.str());
  CheckSettled();
}

// Seeds whose roads pass through each fault the device-change road had: a device (or both)
// out and back before the window handled it, a removal during a write, device keys and polls
// between them, and changes on the pages while a device is away or busy.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoads,
                         ::testing::Values(Road{1, kFirstKinds}, Road{2, kFirstKinds}, Road{3, kFirstKinds},
                                           Road{4, kFirstKinds}, Road{5, kFirstKinds}, Road{6, kFirstKinds}));

// Roads through every kind of step: slots and profiles the devices take themselves (by key or
// status report, during a whole write, whichever page is in front), reset reports followed by
// removals, release rows edited on the macro tab, a click on Macros before the start-up's end.
INSTANTIATE_TEST_SUITE_P(SwitchSeeds, RandomRoads,
                         ::testing::Values(Road{200, kSwitchKinds}, Road{203, kSwitchKinds}, Road{245, kSwitchKinds}));

// Roads through all kinds, also devices back from elsewhere with a header choice in their
// settle pause and resets and imports around a slot change.
INSTANTIATE_TEST_SUITE_P(AllSeeds, RandomRoads,
                         ::testing::ValuesIn(ManyRoads({Road{1000, kAllKinds}, Road{1001, kAllKinds}}, false)));

// The wireless keyboard beside the wired mouse, the link going down and coming back.
INSTANTIATE_TEST_SUITE_P(WirelessSeeds, RandomRoads,
                         ::testing::ValuesIn(ManyRoads({Road{1000, kAllKinds, true}, Road{1001, kAllKinds, true}},
                                                       true)));

}  // namespace
}  // namespace zorv
