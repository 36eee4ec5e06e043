#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "../DeviceTestSupport.h"
#include "TempDir.h"
#include "device/catalogue/DeviceChangeHandler.h"
#include "device/catalogue/FindDev.h"
#include "device/hid/SimulatedBackend.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeTimer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

DeviceEntry Model(DeviceKind type, int pid, std::vector<int> vids, std::vector<std::string> names, int cmp = 1) {
  DeviceEntry e;
  e.kind = type;
  e.Pid = pid;
  e.Vids = std::move(vids);
  e.DevNames = std::move(names);
  e.DevCmpStr = cmp;
  e.UITextName = e.DevNames.empty() ? "nameless" : e.DevNames[0];
  return e;
}

// The sample catalogue: entry 0 the keyboard, entry 1 the mouse.
std::vector<DeviceEntry> SampleCatalogue() {
  return {Model(DeviceKind::Keyboard, kSampleKeyboardProductId, {kSampleVendorId}, {kSampleKeyboardName}),
          Model(DeviceKind::Mouse, kSampleMouseProductId, {kSampleVendorId}, {kSampleMouseName})};
}

// A SimulatedBackend seen through a lens: its collections can be reordered, hidden or
// given paths of their own ("<path>#<tag>"), and enumerations are counted.
class ShapedBackend : public HidBackend {
 public:
  explicit ShapedBackend(SimulatedBackend& inner) : inner_(inner) {}

  std::function<void(std::vector<HidDeviceInfo>&)> shape;
  int enumerations = 0;

  std::vector<HidDeviceInfo> Enumerate() override {
    ++enumerations;
    auto all = inner_.Enumerate();
    if (shape) shape(all);
    return all;
  }
  std::shared_ptr<HidDevice> Open(const HidDeviceInfo& collection) override {
    HidDeviceInfo real = collection;
    real.path = real.path.substr(0, real.path.find('#'));
    return inner_.Open(real);
  }
  void SetNoticeHandler(NoticeHandler handler) override { inner_.SetNoticeHandler(std::move(handler)); }
  int NoticeDescriptor() const override { return inner_.NoticeDescriptor(); }
  void DispatchNotices() override { inner_.DispatchNotices(); }

 private:
  SimulatedBackend& inner_;
};

HidNotice Arrival(const SimulatedDevice& d) {
  return {HidNotice::Kind::Arrival, d.config().path, d.config().vendorId, d.config().productId};
}
HidNotice Removal(const SimulatedDevice& d) {
  return {HidNotice::Kind::Removal, d.config().path, d.config().vendorId, d.config().productId};
}

class ProbeTest : public ::testing::Test {
 protected:
  std::vector<int> Present() const {
    std::vector<int> p;
    for (const auto& e : find_.entries()) p.push_back(e.present);
    return p;
  }

  SimulatedBackend sim_;
  ShapedBackend backend_{sim_};
  FindDev find_{backend_, CatalogueSettings{}};
};

TEST_F(ProbeTest, ProbeAtLoad) {
  struct Case {
    const char* label;
    std::vector<SimulatedDeviceConfig> devices;
    std::vector<DeviceEntry> catalogue;
    std::vector<int> present;
  };
  const auto keyboard = [](std::string name, uint16_t vid = kSampleVendorId) {
    return SimulatedDeviceConfig{"", vid, kSampleKeyboardProductId, std::move(name)};
  };
  const auto mouse = SimulatedDeviceConfig{"", kSampleVendorId, kSampleMouseProductId, kSampleMouseName};
  const std::vector<Case> cases = {
      {"BothDevices", {keyboard(kSampleKeyboardName), mouse}, SampleCatalogue(), {1, 1}},
      {"KeyboardOnly", {keyboard(kSampleKeyboardName)}, SampleCatalogue(), {1, 0}},
      {"NoDevices", {}, SampleCatalogue(), {0, 0}},
      {"NameDiffersInCase", {keyboard("zorv keyboarda")}, SampleCatalogue(), {0, 0}},
      {"NameNotChecked",
       {keyboard("zorv keyboarda")},
       {Model(DeviceKind::Keyboard, kSampleKeyboardProductId, {kSampleVendorId}, {kSampleKeyboardName}, 0)},
       {1}},
      {"SecondOfTwoVendorIds",
       {keyboard(kSampleKeyboardName, 0x1D57)},
       {Model(DeviceKind::Keyboard, kSampleKeyboardProductId, {kSampleVendorId, 0x1D57}, {kSampleKeyboardName})},
       {1}},
      {"OtherVendorId", {keyboard(kSampleKeyboardName, 0x1D57)}, SampleCatalogue(), {0, 0}},
      {"NoVendorIds",
       {keyboard(kSampleKeyboardName)},
       {Model(DeviceKind::Keyboard, kSampleKeyboardProductId, {}, {kSampleKeyboardName})},
       {0}},
      {"EmptyCatalogue", {keyboard(kSampleKeyboardName)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SimulatedBackend sim;
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    for (const auto& config : c.devices) devices.push_back(sim.AddDevice(config));
    FindDev find(sim, CatalogueSettings{});
    find.UseCatalogue(c.catalogue);
    std::vector<int> present;
    for (size_t i = 0; i < find.entries().size(); ++i) {
      const DeviceEntry& e = find.entries()[i];
      present.push_back(e.present);
      EXPECT_EQ(find.IsPresent(i), e.present != 0);
      EXPECT_EQ(e.present != 0, e.readHandle && e.writeHandle && !e.devicePath.empty());
    }
    EXPECT_EQ(present, c.present);
    int handles = 0;
    for (const auto& d : devices) handles += d->OpenHandles();
    EXPECT_EQ(handles, 2 * static_cast<int>(std::count(present.begin(), present.end(), 1)));
  }
}

TEST_F(ProbeTest, CollectionsInEitherOrderAndPathOfTheSecond) {
  const auto kb = sim_.AddSampleKeyboard("simulated/Keyboard-ONE");
  for (bool writeFirst : {false, true}) {
    SCOPED_TRACE(writeFirst);
    backend_.shape = [writeFirst](std::vector<HidDeviceInfo>& all) {
      for (auto& c : all) c.path += c.usagePage == kReadUsagePage ? "#In" : "#Out";
      if (writeFirst) std::reverse(all.begin(), all.end());
    };
    FindDev find(backend_, CatalogueSettings{});
    find.UseCatalogue(SampleCatalogue());
    const DeviceEntry& e = find.entries()[0];
    ASSERT_EQ(e.present, 1);
    // Kept exactly as the backend wrote it, never upper-cased.
    EXPECT_EQ(e.devicePath, writeFirst ? "simulated/Keyboard-ONE#In" : "simulated/Keyboard-ONE#Out");
    EXPECT_EQ(e.readCaps.usagePage, kReadUsagePage);
    EXPECT_EQ(kb->OpenHandles(), 2);
  }
  EXPECT_EQ(kb->OpenHandles(), 0);
}

TEST_F(ProbeTest, OneCollectionMissingOpensNothing) {
  const auto kb = sim_.AddSampleKeyboard();
  for (uint16_t hidden : {kReadUsagePage, kWriteUsagePage}) {
    backend_.shape = [hidden](std::vector<HidDeviceInfo>& all) {
      std::erase_if(all, [hidden](const HidDeviceInfo& c) { return c.usagePage == hidden; });
    };
    find_.UseCatalogue(SampleCatalogue());
    EXPECT_THAT(Present(), ElementsAre(0, 0));
    EXPECT_EQ(kb->OpenHandles(), 0);  // the half that was opened is closed again
  }
}

TEST_F(ProbeTest, AFailedProbeLeavesTheEntryAlone) {
  const auto kb = sim_.AddSampleKeyboard();
  find_.UseCatalogue(SampleCatalogue());
  DeviceEntry copy = find_.entries()[0];
  const auto read = copy.readHandle;
  sim_.RemoveDevice(kb);
  EXPECT_FALSE(find_.ProbeHidDevice(copy));
  EXPECT_EQ(copy.present, 1);
  EXPECT_EQ(copy.readHandle, read);
}

TEST_F(ProbeTest, ArrivalsAndRemovalsInEveryOrder) {
  // Steps: +k/-k plug or pull the keyboard, +m/-m the mouse; each gives its notice.
  const std::vector<std::vector<std::string>> orders = {
      {"+k", "+m", "-k", "-m"}, {"+k", "+m", "-m", "-k"}, {"+m", "+k", "-k", "-m"},
      {"+m", "+k", "-m", "-k"}, {"+k", "-k", "+k", "-k"}, {"+m", "-m", "+k", "+m", "-k", "-m"},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    SimulatedBackend sim;
    ShapedBackend backend(sim);
    FindDev find(backend, CatalogueSettings{});
    find.UseCatalogue(SampleCatalogue());
    std::shared_ptr<SimulatedDevice> devices[2];
    bool plugged[2] = {false, false};
    for (const std::string& step : order) {
      const int i = step[1] == 'k' ? 0 : 1;
      HidNotice notice;
      if (step[0] == '+') {
        if (!devices[i]) {
          devices[i] = i == 0 ? sim.AddSampleKeyboard() : sim.AddSampleMouse();
        } else {
          sim.ReplugDevice(devices[i]);
        }
        notice = Arrival(*devices[i]);
      } else {
        sim.RemoveDevice(devices[i]);
        notice = Removal(*devices[i]);
      }
      plugged[i] = step[0] == '+';
      // The mouse's arrival must not probe the keyboard entry: one enumeration only.
      backend.enumerations = 0;
      EXPECT_EQ(find.OnDeviceChange(notice), 1) << step;
      EXPECT_EQ(backend.enumerations, 1) << step;
      EXPECT_EQ(find.LastChange(), step[0] == '+' ? FindDev::kArrival : FindDev::kRemoval);
      for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(find.entries()[d].present, plugged[d] ? 1 : 0) << step;
        if (devices[d]) {
          EXPECT_EQ(devices[d]->OpenHandles(), plugged[d] ? 2 : 0) << step;
        }
      }
      // The same notice again changes nothing.
      EXPECT_EQ(find.OnDeviceChange(notice), 0) << step;
    }
  }
}

TEST_F(ProbeTest, SecondInterfaceOfAPresentDeviceChangesNothing) {
  const auto kb = sim_.AddSampleKeyboard();
  find_.UseCatalogue(SampleCatalogue());
  const auto read = find_.entries()[0].readHandle;
  const auto write = find_.entries()[0].writeHandle;
  const int opened = kb->OpenCount();

  // An arrival of a device that is present goes on to the removal check, which finds the
  // entry's node still there; a removal notice of a node that is still there changes
  // nothing either. The entry keeps its own handles.
  for (const HidNotice& n : {Arrival(*kb), Removal(*kb)}) {
    EXPECT_EQ(find_.OnDeviceChange(n), 0);
    EXPECT_EQ(find_.entries()[0].readHandle, read);
    EXPECT_EQ(find_.entries()[0].writeHandle, write);
    EXPECT_TRUE(read->IsOpen() && write->IsOpen());
    EXPECT_EQ(kb->OpenHandles(), 2);
  }
  EXPECT_EQ(kb->OpenCount(), opened) << "the check looks at the nodes without opening them";
}

TEST_F(ProbeTest, TwoIdenticalDevicesAreToldApartByTheirNode) {
  const auto first = sim_.AddSampleKeyboard("simulated/hidraw-a");
  const auto second = sim_.AddSampleKeyboard("simulated/hidraw-b");
  find_.UseCatalogue(SampleCatalogue());
  ASSERT_EQ(find_.entries()[0].devicePath, "simulated/hidraw-a");
  EXPECT_THAT(find_.entries()[0].nodePaths, ElementsAre("simulated/hidraw-a"));

  // The device not in use leaves: the entry keeps its own.
  sim_.RemoveDevice(second);
  EXPECT_EQ(find_.OnDeviceChange(Removal(*second)), 0);
  EXPECT_EQ(first->OpenHandles(), 2);
  sim_.ReplugDevice(second);
  EXPECT_EQ(find_.OnDeviceChange(Arrival(*second)), 0) << "the entry is taken";

  // The device in use leaves: its handles close and the identical one takes its place.
  sim_.RemoveDevice(first);
  ASSERT_EQ(find_.OnDeviceChange(Removal(*first)), 1);
  EXPECT_EQ(find_.LastChange(), FindDev::kRemoval);
  EXPECT_EQ(first->OpenHandles(), 0);
  EXPECT_THAT(Present(), ElementsAre(1, 0));
  EXPECT_EQ(find_.entries()[0].devicePath, "simulated/hidraw-b");
  EXPECT_EQ(second->OpenHandles(), 2);

  sim_.RemoveDevice(second);
  ASSERT_EQ(find_.OnDeviceChange(Removal(*second)), 1);
  EXPECT_THAT(Present(), ElementsAre(0, 0));
  EXPECT_EQ(second->OpenHandles(), 0);
}

// A device that went out and came back before its notices were handled (its node path is
// enumerated again) has dead handles: whichever of its notices is handled first opens it
// anew, at its own node even when a twin is enumerated first; the other notice, and a stale
// removal of its node, then change nothing.
TEST_F(ProbeTest, ADeviceOutAndBackIsOpenedAnewByEitherNotice) {
  for (const bool removalFirst : {true, false}) {
    SCOPED_TRACE(removalFirst ? "removal handled" : "removal lost");
    SimulatedBackend sim;
    FindDev find(sim, CatalogueSettings{});
    const auto kb = sim.AddSampleKeyboard("simulated/hidraw-a");
    find.UseCatalogue(SampleCatalogue());
    const auto twin = sim.AddSampleKeyboard("simulated/hidraw-b");
    std::shared_ptr<HidDevice> oldWrite = find.WriteHandle(0);
    const unsigned openings = find.entries()[0].openings;
    sim.RemoveDevice(kb);
    sim.ReplugDevice(kb);  // now enumerated after the twin
    ASSERT_FALSE(oldWrite->Attached());
    oldWrite.reset();
    ASSERT_EQ(find.OnDeviceChange(removalFirst ? Removal(*kb) : Arrival(*kb)), 1);
    EXPECT_EQ(find.LastChange(), FindDev::kArrival);
    EXPECT_EQ(find.LastEntry(), 0u);
    EXPECT_EQ(find.entries()[0].present, 1);
    EXPECT_EQ(find.entries()[0].devicePath, "simulated/hidraw-a");
    EXPECT_EQ(find.entries()[0].openings, openings + 1);
    ASSERT_NE(find.WriteHandle(0), nullptr);
    EXPECT_TRUE(find.WriteHandle(0)->Attached());
    EXPECT_EQ(kb->OpenHandles(), 2);
    EXPECT_EQ(twin->OpenHandles(), 0);
    for (const HidNotice& n : {Arrival(*kb), Removal(*kb), Removal(*twin)}) EXPECT_EQ(find.OnDeviceChange(n), 0);
    EXPECT_EQ(find.entries()[0].openings, openings + 1);
  }
}

// Both devices out and back during one pause: each entry is opened anew by its own notices.
TEST_F(ProbeTest, BothDevicesOutAndBackAreEachOpenedAnew) {
  const auto kb = sim_.AddSampleKeyboard();
  const auto mouse = sim_.AddSampleMouse();
  find_.UseCatalogue(SampleCatalogue());
  for (const auto& d : {kb, mouse}) sim_.RemoveDevice(d);
  for (const auto& d : {kb, mouse}) sim_.ReplugDevice(d);
  std::vector<int> changes;
  for (const HidNotice& n : {Removal(*kb), Removal(*mouse), Arrival(*kb), Arrival(*mouse)}) {
    changes.push_back(find_.OnDeviceChange(n));
  }
  EXPECT_THAT(changes, ElementsAre(1, 1, 0, 0));
  EXPECT_THAT(Present(), ElementsAre(1, 1));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(find_.entries()[i].openings, 2u);
    EXPECT_TRUE(find_.WriteHandle(i)->Attached() && find_.ReadHandle(i)->Attached());
  }
  EXPECT_EQ(kb->OpenHandles(), 2);
  EXPECT_EQ(mouse->OpenHandles(), 2);
}

TEST_F(ProbeTest, EntryWithoutNamesIsNeverRemovedByANotice) {
  const auto kb = sim_.AddSampleKeyboard();
  find_.UseCatalogue({Model(DeviceKind::Keyboard, kSampleKeyboardProductId, {kSampleVendorId}, {}, 0)});
  ASSERT_THAT(Present(), ElementsAre(1));
  sim_.RemoveDevice(kb);
  EXPECT_EQ(find_.OnDeviceChange(Removal(*kb)), 0);
  EXPECT_THAT(Present(), ElementsAre(1));
}

TEST_F(ProbeTest, LeavingDeviceIsClosedOnlyWhenItsReaderLetsGo) {
  const auto kb = sim_.AddSampleKeyboard();
  find_.UseCatalogue(SampleCatalogue());
  std::shared_ptr<HidDevice> readerCopy = find_.ReadHandle(0);
  ASSERT_TRUE(readerCopy);
  sim_.RemoveDevice(kb);
  ASSERT_EQ(find_.OnDeviceChange(Removal(*kb)), 1);
  EXPECT_FALSE(find_.IsPresent(0));
  EXPECT_EQ(find_.ReadHandle(0), nullptr);
  EXPECT_EQ(find_.WriteHandle(0), nullptr);
  EXPECT_TRUE(find_.entries()[0].devicePath.empty());
  // The write handle is gone; the reader's handle is still its own, and fails its reads.
  EXPECT_EQ(kb->OpenHandles(), 1);
  EXPECT_TRUE(readerCopy->IsOpen());
  uint8_t buffer[64];
  EXPECT_EQ(readerCopy->ReadInputReport(buffer, 10), -1);
  readerCopy.reset();
  EXPECT_EQ(kb->OpenHandles(), 0);
}

// ---- the main window's road after a change ----

class RecordingHost : public DeviceChangeHost {
 public:
  bool wirelessMode = false;
  int resetEntry = -1;
  bool timerArmed = false;
  bool deviceOpen = false;
  bool wirelessPending = false;
  bool recording = false;
  std::vector<std::string> calls;

  void SelectCurrentDevice(bool quiet) override {
    calls.push_back(quiet ? "select(quiet)" : "select");
    deviceOpen = false;
  }
  void StartReaderThreads() override { calls.push_back("readers"); }
  bool DeviceOpen() override { return deviceOpen; }
  bool WirelessPending() override { return wirelessPending; }
  void ConnectWireless() override { calls.push_back("wireless"); }
  bool WirelessMode() override { return wirelessMode; }
  void ClearWirelessMode() override {
    calls.push_back("wireless-mode-off");
    wirelessMode = false;
  }
  int ResetReportEntry() override { return resetEntry; }
  void ClearResetReportFlag() override {
    calls.push_back("reset-flag-off");
    resetEntry = -1;
  }
  bool KeyboardTimerArmed() override { return timerArmed; }
  void ArmKeyboardStatusTimer() override {
    calls.push_back("arm-timer");
    timerArmed = true;
  }
  bool MacroRecording() override { return recording; }
  void CancelRecording() override { calls.push_back("cancel-recording"); }
};

// Simulated devices plugged and pulled with their notices delivered at once.
struct World {
  void Plug(std::shared_ptr<SimulatedDevice>& d, bool keyboard) {
    if (!d) {
      d = keyboard ? sim.AddSampleKeyboard() : sim.AddSampleMouse();
    } else {
      sim.ReplugDevice(d);
    }
    sim.DispatchNotices();
  }
  void Pull(const std::shared_ptr<SimulatedDevice>& d) {
    sim.RemoveDevice(d);
    sim.DispatchNotices();
  }

  SimulatedBackend sim;
  std::shared_ptr<SimulatedDevice> kb;
  std::shared_ptr<SimulatedDevice> mouse;
  FakeTimer timer;
  FakeTimer returnTimer;  // the wait for a reset keyboard's return
  RecordingHost host;
};

// A program folder holding the shipped catalogue archive.
class DeviceChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.programFolder = tmp_.path();
    fs::create_directories(tmp_ / "res/Home/Icons");
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, tmp_ / "res/Home/Icons/Ndevice.zip");
  }

  test::TempDir tmp_;
  CatalogueSettings settings_;
  World w_;
};

TEST_F(DeviceChangeTest, InitDevicesLoadsTheCatalogueAndProbes) {
  w_.kb = w_.sim.AddSampleKeyboard();
  FindDev find(w_.sim, settings_);
  DeviceChangeHandler handler(find, w_.sim, w_.timer, w_.host);
  handler.InitDevices();
  ASSERT_EQ(find.entries().size(), 2u);
  EXPECT_EQ(find.entries()[0].present, 1);
  EXPECT_EQ(find.entries()[1].present, 0);
  EXPECT_EQ(w_.kb->OpenHandles(), 2);
  w_.sim.DispatchNotices();  // the keyboard's own arrival: already present, nothing happens
  EXPECT_FALSE(handler.Waiting());

  w_.Plug(w_.mouse, false);
  EXPECT_TRUE(handler.Waiting());
  EXPECT_EQ(find.entries()[1].present, 1);
}

TEST_F(DeviceChangeTest, StepsAfterThePause) {
  struct Case {
    const char* label;
    std::function<void(World&)> before;  // devices plugged in before start
    std::function<void(RecordingHost&)> state;
    std::function<void(World&)> change;
    std::vector<std::string> calls;
  };
  const auto keyboardIn = [](World& w) { w.kb = w.sim.AddSampleKeyboard(); };
  const auto bothIn = [](World& w) {
    w.kb = w.sim.AddSampleKeyboard();
    w.mouse = w.sim.AddSampleMouse();
  };
  const auto nothing = [](World&) {};
  const auto plain = [](RecordingHost&) {};
  const auto wireless = [](RecordingHost& h) { h.wirelessMode = true; };
  const auto reset = [](RecordingHost& h) { h.resetEntry = 0; };  // the keyboard reported a reset
  const auto keyboardArrives = [](World& w) { w.Plug(w.kb, true); };
  const auto mouseArrives = [](World& w) { w.Plug(w.mouse, false); };
  const auto keyboardLeaves = [](World& w) { w.Pull(w.kb); };
  const std::vector<Case> cases = {
      {"KeyboardArrives", nothing, plain, keyboardArrives, {"wireless-mode-off", "select", "readers"}},
      {"KeyboardArrivesAgain",
       keyboardIn,
       plain,
       [](World& w) {
         w.Pull(w.kb);
         w.timer.Fire();
         w.host.calls.clear();
         w.timer.startedMs.clear();
         w.Plug(w.kb, true);
       },
       {"wireless-mode-off", "select", "readers"}},
      {"MouseArrivesWhileKeyboardPresent",
       keyboardIn,
       plain,
       mouseArrives,
       {"wireless-mode-off", "select", "readers"}},
      // The keyboard on the air: the mouse's arrival and removal are handled as always.
      {"MouseArrivesInWirelessMode", nothing, wireless, mouseArrives, {"select", "readers"}},
      {"MouseLeavesInWirelessMode", [](World& w) { w.mouse = w.sim.AddSampleMouse(); }, wireless,
       [](World& w) { w.Pull(w.mouse); }, {"select", "wireless", "readers"}},
      {"KeyboardArrivesInWirelessMode",
       nothing,
       wireless,
       keyboardArrives,
       {"wireless-mode-off", "select", "readers"}},
      {"ArrivalAfterADeviceReset",
       nothing,
       reset,
       keyboardArrives,
       {"wireless-mode-off", "reset-flag-off", "arm-timer", "select(quiet)", "readers"}},
      {"ArrivalAfterAResetTimerAlreadyArmed",
       nothing,
       [](RecordingHost& h) {
         h.resetEntry = 0;
         h.timerArmed = true;
       },
       keyboardArrives,
       {"wireless-mode-off", "reset-flag-off", "select(quiet)", "readers"}},
      // Another device arriving while the reset keyboard is away is shown as always; the
      // keyboard's return is still its reset's.
      {"MouseArrivesAfterAKeyboardReset", nothing, reset, mouseArrives, {"select", "readers"}},
      {"KeyboardLeaves", bothIn, plain, keyboardLeaves, {"select", "wireless", "readers"}},
      // The keyboard's cable (charging) goes while its link waits: the link asks again.
      {"KeyboardLeavesWhileAWirelessConnectionIsPending",
       bothIn,
       [](RecordingHost& h) { h.wirelessPending = true; },
       keyboardLeaves,
       {"select", "wireless", "readers"}},
      {"MouseLeavesWhileAWirelessConnectionIsPending",
       bothIn,
       [](RecordingHost& h) { h.wirelessPending = true; },
       [](World& w) { w.Pull(w.mouse); },
       {"select", "readers"}},
      {"KeyboardLeavesWhileRecording",
       keyboardIn,
       [](RecordingHost& h) { h.recording = true; },
       keyboardLeaves,
       {"cancel-recording", "select", "wireless", "readers"}},
      {"KeyboardLeavesInWirelessMode",
       keyboardIn,
       [](RecordingHost& h) {
         h.wirelessMode = true;
         h.recording = true;
       },
       keyboardLeaves,
       {"cancel-recording"}},
      {"MouseLeavesInWirelessModeKeyboardStays",
       bothIn,
       wireless,
       [](World& w) { w.Pull(w.mouse); },
       {"select", "wireless", "readers"}},
      {"LeavingAfterADeviceReset", keyboardIn, reset, keyboardLeaves, {"readers"}},
      // The reset report covers its own keyboard's removal only.
      {"MouseLeavingAfterAKeyboardReset", bothIn, reset, [](World& w) { w.Pull(w.mouse); },
       {"select", "wireless", "readers"}},
      // Out and back before the window handled the removal: the keyboard is opened anew and
      // goes the arrival's road; its own arrival notice then changes nothing.
      {"KeyboardOutAndBackBeforeTheRemovalIsHandled", keyboardIn, plain,
       [](World& w) {
         w.sim.RemoveDevice(w.kb);
         w.sim.ReplugDevice(w.kb);
         w.sim.DispatchNotices();
       },
       {"wireless-mode-off", "select", "readers"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    c.before(w);
    FindDev find(w.sim, settings_);
    DeviceChangeHandler handler(find, w.sim, w.timer, w.host);
    handler.SetResetReturnTimer(&w.returnTimer);
    handler.InitDevices();
    w.sim.DispatchNotices();  // arrivals of the devices already there change nothing
    c.state(w.host);
    c.change(w);
    ASSERT_TRUE(handler.Waiting());
    EXPECT_THAT(w.timer.startedMs, ElementsAre(1000));
    EXPECT_THAT(w.host.calls, IsEmpty());  // nothing happens before the pause ends
    ASSERT_TRUE(w.timer.Fire());
    EXPECT_EQ(w.host.calls, c.calls);
    EXPECT_FALSE(handler.Waiting());
    for (const auto& d : {w.kb, w.mouse}) {
      if (d) {
        EXPECT_EQ(d->OpenHandles(), d->IsPlugged() ? 2 : 0);
      }
    }
  }
}

// After a reset report the keyboard's own removal is passed over until its return,
// or until the wait for its return ends; the next removal is shown again.
TEST_F(DeviceChangeTest, AResetReportCoversItsKeyboardsNextRemovalOnly) {
  w_.kb = w_.sim.AddSampleKeyboard();
  w_.mouse = w_.sim.AddSampleMouse();
  FindDev find(w_.sim, settings_);
  DeviceChangeHandler handler(find, w_.sim, w_.timer, w_.host);
  handler.SetResetReturnTimer(&w_.returnTimer);
  handler.InitDevices();
  w_.sim.DispatchNotices();
  w_.host.resetEntry = 0;
  w_.Pull(w_.kb);
  ASSERT_TRUE(w_.timer.Fire());
  EXPECT_THAT(w_.host.calls, ElementsAre("readers"));
  EXPECT_THAT(w_.returnTimer.startedMs, ElementsAre(DeviceChangeHandler::kResetReturnMs));
  w_.host.calls.clear();
  w_.Plug(w_.kb, true);
  ASSERT_TRUE(w_.timer.Fire());
  EXPECT_THAT(w_.host.calls, ElementsAre("wireless-mode-off", "reset-flag-off", "arm-timer", "select(quiet)", "readers"));
  EXPECT_FALSE(w_.returnTimer.Fire()) << "the return ends the wait";
  w_.host.calls.clear();
  w_.Pull(w_.kb);
  ASSERT_TRUE(w_.timer.Fire());
  EXPECT_THAT(w_.host.calls, ElementsAre("select", "wireless", "readers"));

  // A reset reported, and the keyboard leaves for good: when the wait ends, it is shown gone.
  w_.Plug(w_.kb, true);
  ASSERT_TRUE(w_.timer.Fire());
  w_.host.resetEntry = 0;
  w_.host.calls.clear();
  w_.Pull(w_.kb);
  ASSERT_TRUE(w_.timer.Fire());
  EXPECT_THAT(w_.host.calls, ElementsAre("readers"));
  ASSERT_TRUE(w_.returnTimer.Fire());
  EXPECT_THAT(w_.host.calls, ElementsAre("readers", "reset-flag-off", "select", "wireless", "readers"));
  EXPECT_EQ(w_.host.resetEntry, -1);
}

TEST_F(DeviceChangeTest, NoticesDuringAPauseWaitTheirTurn) {
  FindDev find(w_.sim, settings_);
  DeviceChangeHandler handler(find, w_.sim, w_.timer, w_.host);
  handler.InitDevices();
  w_.kb = w_.sim.AddSampleKeyboard();
  w_.mouse = w_.sim.AddSampleMouse();
  w_.sim.DispatchNotices();  // two arrivals: the keyboard's is handled, the mouse's waits
  EXPECT_EQ(find.entries()[0].present, 1);
  EXPECT_EQ(find.entries()[1].present, 0);
  EXPECT_EQ(w_.timer.startedMs.size(), 1u);

  w_.Pull(w_.kb);  // waits as well
  EXPECT_EQ(find.entries()[0].present, 1);

  ASSERT_TRUE(w_.timer.Fire());  // keyboard arrival steps; then the mouse's arrival
  EXPECT_EQ(find.entries()[1].present, 1);
  EXPECT_EQ(find.entries()[0].present, 1);
  ASSERT_TRUE(w_.timer.Fire());  // mouse arrival steps; then the keyboard's removal
  EXPECT_EQ(find.entries()[0].present, 0);
  ASSERT_TRUE(w_.timer.Fire());
  EXPECT_FALSE(w_.timer.Fire());
  EXPECT_FALSE(handler.Waiting());
  EXPECT_THAT(w_.timer.startedMs, ElementsAre(1000, 1000, 1000));
  EXPECT_EQ(w_.host.calls, (std::vector<std::string>{"wireless-mode-off", "select", "readers",  // keyboard in
                                                     "wireless-mode-off", "select", "readers",  // mouse in
                                                     "select", "wireless", "readers"}));  // keyboard out
  EXPECT_EQ(w_.kb->OpenHandles(), 0);
  EXPECT_EQ(w_.mouse->OpenHandles(), 2);
}

TEST_F(DeviceChangeTest, UnmatchedNoticesNeedNoPause) {
  FindDev find(w_.sim, settings_);
  DeviceChangeHandler handler(find, w_.sim, w_.timer, w_.host);
  handler.InitDevices();
  w_.sim.AddDevice({"", 0x1234, 0x5678, "Another keyboard"});
  w_.sim.DispatchNotices();
  EXPECT_FALSE(handler.Waiting());
  EXPECT_THAT(w_.timer.startedMs, IsEmpty());
}

}  // namespace
}  // namespace zorv
