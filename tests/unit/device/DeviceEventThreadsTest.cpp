// The input readers and the dispatcher thread against the simulated devices (also run under
// ThreadSanitizer).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "DeviceEventsTestSupport.h"
#include "QueuedUi.h"
#include "TempDir.h"
#include "device/DeviceEvents.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A device kind that notes what it is handed, as "<kind> <call> <arguments>", on the thread
// it runs on (the test's, standing in for the UI thread).
class RecordingKind : public DeviceKindEvents {
 public:
  RecordingKind(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  void OnStatusPoll(bool force, bool takeStatus) override {
    Note("status " + std::to_string(force) + " " + std::to_string(takeStatus));
  }
  void OnDeviceDpiKey(const DeviceKey& key) override { Note("dpi " + Text(key)); }
  void OnDeviceProfileKey(const DeviceKey& key) override { Note("profile " + Text(key)); }
  void OnDeviceFuncKey(const DeviceKey& key) override { Note("func " + Text(key)); }
  void OnDeviceRateKey(const DeviceKey& key) override { Note("rate " + Text(key)); }

 private:
  // Entry, key number, code, then "present" and "current" where they hold.
  static std::string Text(const DeviceKey& key) {
    return std::to_string(key.entry) + " " + std::to_string(key.keyNumber) + " " + std::to_string(key.code) +
           (key.entryPresent ? " present" : "") + (key.currentDevice ? " current" : "");
  }
  void Note(const std::string& call) { calls_.push_back(name_ + " " + call); }
  std::string name_;
  std::vector<std::string>& calls_;
};

DeviceEntry Entry(DeviceKind type, uint16_t pid, const char* name, int isUSB, const char* folder) {
  DeviceEntry e;
  e.kind = type;
  e.Pid = pid;
  e.Vids = {kSampleVendorId};
  e.DevNames = {name};
  e.isUSB = isUSB;
  e.DevFolder = folder;
  return e;
}

std::vector<uint8_t> Keys(std::set<int> down) {
  std::vector<uint8_t> r(22, 0);
  r[0] = 5;
  for (const int place : down) r[2 + place / 8] |= static_cast<uint8_t>(1 << (place % 8));
  return r;
}

// Entry 0 a wired keyboard, entry 1 a wireless mouse, both plugged in and opened; the test's
// thread is the UI thread.
class DeviceEventThreadsTest : public testing::Test {
 protected:
  DeviceEventThreadsTest() {
    keyboard_ = backend_.AddSampleKeyboard();
    mouse_ = backend_.AddSampleMouse();
    find_.UseCatalogue(
        {Entry(DeviceKind::Keyboard, kSampleKeyboardProductId, kSampleKeyboardName, 1, "KeyboardA"),
         Entry(DeviceKind::Mouse, kSampleMouseProductId, kSampleMouseName, 0, "MouseA")});
    const auto ini = program_.path() / "res" / "MouseVesk" / "MouseA" / "Config" / "DeviceFeature.ini";
    std::filesystem::create_directories(ini.parent_path());
    std::vector<PrivateProfile::Entry> keyMap;
    for (int n = 1; n <= 16; ++n) keyMap.emplace_back("K" + std::to_string(n) + "_MAP", std::to_string(n));
    PrivateProfile::WriteEntries(ini, "KEYMAP", keyMap);
    keyboard.places[2] = {306, 309};
    mouse.types = {{3, 10}};
    events_.Decoder().SetKeyboard(&keyboard);
    events_.Decoder().SetMouse(&mouse);
    events_.SetKinds(&keyboardKind_, &mouseKind_);
  }
  ~DeviceEventThreadsTest() override { events_.Stop(); }

  // Runs the UI thread until the kinds have been handed `n` calls.
  bool WaitCalls(size_t n) {
    return ui_.RunUntil([&] { return calls_.size() >= n; });
  }
  bool WaitQueued(size_t n) {
    return ui_.RunUntil([&] { return events_.Queue().Size() >= n; }, std::chrono::seconds(20));
  }
  void Remove(const std::shared_ptr<SimulatedDevice>& device) {
    backend_.RemoveDevice(device);
    HidNotice notice{HidNotice::Kind::Removal, device->config().path, device->config().vendorId,
                     device->config().productId};
    ASSERT_EQ(find_.OnDeviceChange(notice), 1);
  }

  test::TempDir program_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  std::shared_ptr<SimulatedDevice> mouse_;
  FindDev find_{backend_, CatalogueSettings{}};
  RecordingPauseClock clock_;
  FeatureTransport transport_{clock_};
  test::QueuedUi ui_;
  std::vector<std::string> calls_;  // UI thread only
  RecordingKind keyboardKind_{"kb", calls_};
  RecordingKind mouseKind_{"mouse", calls_};
  int currentEntry_ = 1;  // the entry the window shows
  test::FakeKeyboard keyboard;
  test::FakeMouse mouse;
  DeviceEvents events_{{&find_, &transport_, &ui_, [this] { return currentEntry_; }, program_.path(), nullptr}};
};

TEST_F(DeviceEventThreadsTest, ReportsOfBothReadersReachTheQueue) {
  transport_.SetWirelessMode(DeviceKind::Keyboard, true);
  events_.StartReaderThreads();
  events_.StartReaderThreads();  // one reader per entry
  EXPECT_EQ(events_.RunningReaders(), 2u);

  keyboard_->PushInputReport(Keys({2}));
  ASSERT_TRUE(WaitCalls(1));
  // The wired keyboard's first report: the link came up, said once by a forced status poll.
  EXPECT_THAT(calls_, ElementsAre("kb status 1 0"));
  EXPECT_EQ(events_.States().LinkState(), 1);
  EXPECT_FALSE(transport_.WirelessMode(DeviceKind::Keyboard)) << "a keyboard report ends wireless mode";
  keyboard_->PushInputReport(Keys({}));
  ASSERT_TRUE(WaitQueued(1));
  EXPECT_THAT(test::Drain(events_.Queue()), ElementsAre(DeviceEvent{0, 3, -1, 306}));

  // The wireless mouse: its link byte comes up, then a rate key (button 3, page key 3).
  mouse_->PushInputReport({5, 1, 0x08, 0, 0, 0, 0, 4, 0, 0});
  ASSERT_TRUE(WaitCalls(2));
  EXPECT_EQ(calls_[1], "mouse status 1 1") << "a wireless link takes the status value";
  mouse_->PushInputReport({5, 1, 0x00, 0, 0, 0, 0, 4, 0, 0});
  ASSERT_TRUE(WaitQueued(1));
  EXPECT_THAT(test::Drain(events_.Queue()), ElementsAre(DeviceEvent{1, 4, 3, 4}));
  EXPECT_EQ(calls_.size(), 2u);
  // Each reader is known by its device in the process's thread list (as `top -H` shows it).
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  EXPECT_EQ(names.count("reader kb 0"), 1u);
  EXPECT_EQ(names.count("reader mouse 1"), 1u);
}

TEST_F(DeviceEventThreadsTest, OnlyTheReadCollectionsReportsCountAndTheMouseGoesByItsOwnLink) {
  events_.StartReaderThreads();
  // The wireless mouse's link comes up; the keyboard side stays without a link.
  mouse_->PushInputReport({5, 1, 0, 0, 0, 0, 0, 4, 0, 0});
  ASSERT_TRUE(WaitCalls(1));
  EXPECT_EQ(calls_[0], "mouse status 1 1");
  // The node also delivers the interface's consumer-key reports (id 3): their byte 1 is no
  // link byte, and they are no button report either.
  mouse_->PushInputReport({3, 0, 0x08, 0, 0, 0, 0, 4, 0, 0});
  mouse_->PushInputReport({3, 0, 0x00, 0, 0, 0, 0, 4, 0, 0});
  keyboard_->PushInputReport({1, 0, 0, 0, 0, 0, 0, 0});  // the keyboard's boot report
  // A rate key of the mouse while LinkState is 0.
  mouse_->PushInputReport({5, 1, 0x08, 0, 0, 0, 0, 4, 0, 0});
  mouse_->PushInputReport({5, 1, 0x00, 0, 0, 0, 0, 4, 0, 0});
  ASSERT_TRUE(WaitQueued(1));
  EXPECT_THAT(test::Drain(events_.Queue()), ElementsAre(DeviceEvent{1, 4, 3, 4}));
  EXPECT_EQ(events_.States().MouseLinkState(), 1);
  EXPECT_EQ(events_.States().LinkState(), 0);
  ui_.RunUntil([&] { return ui_.Pending() == 0; }, std::chrono::milliseconds(200));
  EXPECT_EQ(calls_.size(), 1u) << "no link change from another collection's reports";
}

TEST_F(DeviceEventThreadsTest, UnpluggingEndsTheReaderAndLetsGoOfItsHandles) {
  events_.StartReaderThreads();
  Remove(keyboard_);
  ASSERT_TRUE(ui_.RunUntil([&] { return !events_.ReaderRunning(0); }));
  EXPECT_TRUE(events_.ReaderRunning(1));
  EXPECT_EQ(keyboard_->OpenHandles(), 0);

  // Plugged in again: a new reader reads from the new handle.
  backend_.ReplugDevice(keyboard_);
  HidNotice arrival{HidNotice::Kind::Arrival, keyboard_->config().path, kSampleVendorId,
                    kSampleKeyboardProductId};
  ASSERT_EQ(find_.OnDeviceChange(arrival), 1);
  events_.StartReaderThreads();
  EXPECT_EQ(events_.RunningReaders(), 2u);
  keyboard_->PushInputReport(Keys({2}));
  keyboard_->PushInputReport(Keys({}));
  ASSERT_TRUE(WaitQueued(1));

  events_.Stop();
  EXPECT_EQ(events_.RunningReaders(), 0u);
  Remove(keyboard_);
  Remove(mouse_);
  EXPECT_EQ(keyboard_->OpenHandles(), 0);
  EXPECT_EQ(mouse_->OpenHandles(), 0);
}

TEST_F(DeviceEventThreadsTest, IdleReadersWaitWithoutWakingAndStopWakesThem) {
  events_.StartReaderThreads();
  // Runs the UI thread in short turns until `done` (the reads post nothing to wait for).
  const auto poll = [&](const std::function<bool()>& done) {
    for (int turn = 0; turn < 2000; ++turn) {
      if (ui_.RunUntil(done, std::chrono::milliseconds(5))) return true;
    }
    return false;
  };
  ASSERT_TRUE(poll([&] { return keyboard_->InputReads() == 1 && mouse_->InputReads() == 1; }));
  // Idle: each reader stays in its one read however long nothing comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(keyboard_->InputReads(), 1);
  EXPECT_EQ(mouse_->InputReads(), 1);
  // One report: one more read, waiting again.
  keyboard_->PushInputReport(Keys({}));
  ASSERT_TRUE(WaitCalls(1));
  ASSERT_TRUE(poll([&] { return keyboard_->InputReads() == 2; }));

  // Stop wakes the waiting readers at once.
  const auto start = std::chrono::steady_clock::now();
  events_.Stop();
  EXPECT_EQ(events_.RunningReaders(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DeviceEventThreadsTest, StopDoesNotWaitForAUiThreadThatNeverAnswers) {
  events_.StartReaderThreads();
  keyboard_->PushInputReport(Keys({}));  // the link comes up: the reader waits for the UI thread
  for (int i = 0; i < 4000 && events_.States().LinkState() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(events_.States().LinkState(), 1);
  events_.Stop();  // returns although nobody runs the UI thread's tasks
  EXPECT_EQ(events_.RunningReaders(), 0u);
  // What was handed over and runs late does no harm.
  ui_.RunUntil([&] { return ui_.Pending() == 0; }, std::chrono::milliseconds(0));
}

TEST_F(DeviceEventThreadsTest, DispatcherDeliversInOrderAndDropsWhatItDoesNotServe) {
  events_.FeatureMaps().Load(program_.path() / "res" / "MouseVesk" / "MouseA");
  const DeviceEvent queued[] = {
      {0, 1, -1, 3},     // keyboard DPI: dropped
      {0, 2, -1, 313},   // keyboard profile: posted
      {0, 3, -1, 306},   // keyboard function: sent
      {0, 4, -1, 1},     // keyboard rate: dropped
      {1, 1, 2, 0},      // mouse DPI with stage 0: dropped
      {1, 1, 2, 3},      // mouse DPI: posted
      {1, 3, 2, 0x47},   // mouse function: sent, bit 6 cleared
      {1, 2, -1, 1},     // no button: dropped
      {1, 4, 16, 8},     // no button: dropped
      {5, 3, -1, 306},   // no such entry: dropped
      {-1, 3, -1, 306},  // no such entry: dropped
      {1, 4, 3, 8},      // mouse rate: sent
      {1, 2, 1, 2},      // mouse profile: posted
  };
  for (const DeviceEvent& e : queued) ASSERT_TRUE(events_.Queue().Push(e));
  // The mouse goes away before its keys are handled: they still come, as keys of an absent
  // entry.
  Remove(mouse_);
  events_.StartDispatcher();
  ASSERT_TRUE(WaitCalls(6));
  EXPECT_THAT(calls_, ElementsAre("kb profile 0 0 313 present", "kb func 0 0 306 present", "mouse dpi 1 2 3 current",
                                  "mouse func 1 2 7 current", "mouse rate 1 3 8 current",
                                  "mouse profile 1 1 2 current"));
  EXPECT_EQ(events_.Queue().Size(), 0u);
}

// A posted key waits for the event loop while the dispatcher goes on; a sent one holds the
// dispatcher until the UI thread has run it.
TEST_F(DeviceEventThreadsTest, SentKeysHoldTheDispatcherAndPostedOnesDoNot) {
  events_.FeatureMaps().Load(program_.path() / "res" / "MouseVesk" / "MouseA");
  ASSERT_TRUE(events_.Queue().Push({0, 2, -1, 313}));  // posted
  ASSERT_TRUE(events_.Queue().Push({1, 1, 2, 3}));     // posted
  ASSERT_TRUE(events_.Queue().Push({0, 3, -1, 306}));  // sent
  ASSERT_TRUE(events_.Queue().Push({1, 2, 1, 2}));     // posted, behind the sent one
  events_.StartDispatcher();
  // Nobody runs the UI thread: the dispatcher hands over the first three and waits.
  for (int i = 0; i < 4000 && ui_.Pending() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ui_.Pending(), 3u);
  EXPECT_THAT(calls_, IsEmpty());
  ASSERT_TRUE(WaitCalls(4));
  EXPECT_THAT(calls_, ElementsAre("kb profile 0 0 313 present", "mouse dpi 1 2 3 present current",
                                  "kb func 0 0 306 present", "mouse profile 1 1 2 present current"));
}

}  // namespace
}  // namespace zorv
