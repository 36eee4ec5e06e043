#pragma once

// What the keyboard's and the mouse's apply fixtures share: a copy of the program's res/ tree
// in a temporary program folder, the macro store, the sample device on the simulated backend,
// the device link, the device kind's controller, a page that records what it was asked, and a
// UI thread stand-in (the test's own thread runs the tasks the worker posts). Each kind's
// fixture sets up and loads its controller.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "FeatureHandle.h"
#include "TempDir.h"
#include "device/DeviceLink.h"
#include "device/hid/SimulatedBackend.h"
#include "macro/MacroStore.h"
#include "platform/PrivateProfile.h"

namespace zorv::test {

template <class Controller, class Page>
class DeviceApplyHarness : public testing::Test {
 protected:
  // `dataFolder`: the device's folder below the program folder.
  DeviceApplyHarness(DeviceKind kind, const std::filesystem::path& dataFolder)
      : kind_(kind), dataFolder_(program_.path() / dataFolder) {
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", program_ / "res",
                          std::filesystem::copy_options::recursive);
    store_.LoadMacroConfig();
    device_ = kind == DeviceKind::Keyboard ? backend_.AddSampleKeyboard() : backend_.AddSampleMouse();
    OpenDevice();
  }
  ~DeviceApplyHarness() override { controller_.JoinWorkerForTesting(); }

  // The device's handle routed to the link (again).
  void OpenDevice() { link_.transport().SetFeatureHandle(kind_, OpenFeatureHandle(backend_, device_)); }
  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  std::filesystem::path FeatureFile() const { return dataFolder_ / "Config" / "DeviceFeature.ini"; }
  auto& Model() { return controller_.Model(); }

  // Runs the UI thread until no apply runs and nothing is waiting.
  void WaitIdle() {
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller_.IsBusy() && ui_.Pending() == 0; }));
    controller_.JoinWorkerForTesting();
  }
  // The frames the device received since the last call.
  std::vector<ReceivedFrame> TakeFrames() {
    auto frames = device_->Frames();
    device_->ClearFrames();
    return frames;
  }
  // The stamp of a slot or profile in the device's feature file (-1: none).
  int IniStamp(int slot) {
    return PrivateProfile::GetInt(FeatureFile(), "RANDOM", "Profile" + std::to_string(slot), -1);
  }

  TempDir program_;
  CMacroStore store_{program_.path()};
  GateClock clock_;
  SimulatedBackend backend_;
  DeviceKind kind_;
  std::filesystem::path dataFolder_;
  std::shared_ptr<SimulatedDevice> device_;
  DeviceLink link_{clock_};
  QueuedUi ui_;
  Page page_;
  int currentDeviceSlot_ = 2;  // the entry's slot: the model's WriteTimes (2) counts
  int linkState_ = -1;
  Controller controller_;
};

}  // namespace zorv::test
