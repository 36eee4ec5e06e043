// Requests from several threads at once: the keyboard apply worker, the mouse apply worker
// and the UI thread share one transport; each device waits only for its own exchanges.
// Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DeviceTestSupport.h"
#include "device/WirelessLink.h"

namespace zorv {
namespace {

// Lets other threads run where the real clock would sleep.
class YieldingClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override { std::this_thread::yield(); }
};

// A wireless component that takes its time with every report and keeps them in order.
class YieldingComponent : public WirelessLinkComponent {
 public:
  bool Connect(const std::string&, uint64_t, uint32_t) override { return true; }
  std::optional<int16_t> Reset() override { return 1; }
  std::optional<int16_t> SendReport(const std::string& hexText) override {
    std::this_thread::yield();
    const auto bytes = ParseHexBytes(hexText, 64);
    std::lock_guard lock(mutex_);
    if (bytes) reports_.push_back(*bytes);
    return 1;
  }
  std::vector<std::vector<uint8_t>> Reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> reports_;
};

class DeviceConcurrencyTest : public test::LinkFixture {};

// The keyboard's apply worker, a status poll of the keyboard (the UI thread) and the mouse's
// apply worker at once: each device gets every routine whole (a read's reply follows its own
// request, a lighting write's record its header), in the order its threads sent them; every
// frame gets a sequence number of its own.
TEST_F(DeviceConcurrencyTest, EachDevicesRoutinesStayWholeWhileBothRun) {
  YieldingClock clock;
  DeviceLink link(clock);
  link.transport().SetFeatureHandle(DeviceKind::Keyboard, OpenFeature(*keyboard_));
  link.transport().SetFeatureHandle(DeviceKind::Mouse, OpenFeature(*mouse_));
  keyboard_->EditState([](FirmwareState& s) { s.statusValue = 0x21; });
  mouse_->EditState([](FirmwareState& s) { s.slots[0].lighting[0] = 2; });  // its record is at 50
  constexpr int kRounds = 150;

  int keyboardFailures = 0;
  std::thread keyboard([&] {
    DeviceRequestBlock& b = link.KeyboardBlock();
    for (int i = 0; i < kRounds; ++i) {
      b.opcode = 9;
      b.lighting.mode = 3;
      if (link.DeviceWrite(DeviceKind::Keyboard) != 1) ++keyboardFailures;  // header and record
      link.Batch().startIndex = static_cast<uint16_t>(8 * (i % 40));
      if (link.DeviceWrite(DeviceKind::Keyboard, true) != 1) ++keyboardFailures;
    }
  });
  int pollFailures = 0;
  std::thread poll([&] {
    // The poll's own block: the status read as the UI thread makes it.
    for (int i = 0; i < kRounds; ++i) {
      CommandReport reply{};
      if (!link.transport().ReadExchange(DeviceKind::Keyboard, 0x01, 0, 0, 3, reply) || reply[9 + 2] != 0x21)
        ++pollFailures;
    }
  });
  int mouseFailures = 0;
  std::thread mouse([&] {
    DeviceRequestBlock& b = link.MouseBlock();
    for (int i = 0; i < kRounds; ++i) {
      b.opcode = 2;
      b.subCommand = 1;
      if (link.DeviceRead(DeviceKind::Mouse) != 1) ++mouseFailures;
      b.opcode = 9;
      b.lighting.mode = 0;
      if (link.DeviceRead(DeviceKind::Mouse) != 1) ++mouseFailures;  // header and record
      b.opcode = 6;
      if (link.DeviceWrite(DeviceKind::Mouse) != 1) ++mouseFailures;
    }
  });
  // The UI thread looks at the link state meanwhile.
  int seen = 0;
  for (int i = 0; i < kRounds; ++i) {
    seen += link.transport().FeatureHandle(DeviceKind::Mouse) != nullptr;
    seen += link.transport().WirelessMode(DeviceKind::Keyboard);
    link.transport().SetWirelessMode(DeviceKind::Mouse, false);
    std::this_thread::yield();
  }
  keyboard.join();
  poll.join();
  mouse.join();

  EXPECT_EQ(keyboardFailures, 0);
  EXPECT_EQ(pollFailures, 0);
  EXPECT_EQ(mouseFailures, 0);
  EXPECT_EQ(seen, kRounds);
  EXPECT_EQ(backend_.InterleavedReads(), 0);

  const auto kbFrames = keyboard_->Frames();
  const auto mouseFrames = mouse_->Frames();
  ASSERT_EQ(kbFrames.size(), 4u * kRounds);
  ASSERT_EQ(mouseFrames.size(), 4u * kRounds);
  // Every frame got its own sequence number: none was lost to a race.
  std::vector<int> counts(256, 0);
  for (const auto* frames : {&kbFrames, &mouseFrames})
    for (const auto& f : *frames) ++counts[f.sequence()];
  const int total = 8 * kRounds;
  for (int s = 0; s < 256; ++s) {
    const int expected = total / 256 + (((s + 255) % 256) < total % 256 ? 1 : 0);
    EXPECT_EQ(counts[s], expected) << s;
  }
  // The two frames of a lighting write or read follow each other on their device with
  // nothing of another routine between.
  for (const auto* frames : {&kbFrames, &mouseFrames}) {
    for (size_t i = 0; i + 1 < frames->size(); ++i) {
      const auto& f = (*frames)[i];
      if ((f.command() & 0x7F) == 0x09 && f.address() == 0) {
        EXPECT_EQ((*frames)[i + 1].command(), f.command()) << i;
        EXPECT_NE((*frames)[i + 1].address(), 0) << i;
      }
    }
  }
}

// A clock whose pauses on the keyboard's thread wait until the test lets them go.
class HeldKeyboardClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override {
    std::unique_lock lock(mutex);
    if (std::this_thread::get_id() != keyboardThread) return;
    held = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
  bool WaitHeld() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
  }
  std::thread::id keyboardThread;
  std::mutex mutex;
  std::condition_variable cv;
  bool held = false;
  bool released = false;
};

// The keyboard and the mouse are two handles: while the keyboard's write waits in its pause,
// the mouse's exchange goes through.
TEST_F(DeviceConcurrencyTest, TheMouseDoesNotWaitForTheKeyboardsPause) {
  HeldKeyboardClock clock;
  DeviceLink link(clock);
  link.transport().SetFeatureHandle(DeviceKind::Keyboard, OpenFeature(*keyboard_));
  link.transport().SetFeatureHandle(DeviceKind::Mouse, OpenFeature(*mouse_));
  std::thread keyboard([&] {
    {
      std::lock_guard lock(clock.mutex);
      clock.keyboardThread = std::this_thread::get_id();
    }
    DeviceRequestBlock& b = link.KeyboardBlock();
    b.opcode = 9;
    b.lighting.mode = 3;
    link.DeviceWrite(DeviceKind::Keyboard);
  });
  EXPECT_TRUE(clock.WaitHeld());
  DeviceRequestBlock& b = link.MouseBlock();
  b.opcode = 2;
  b.subCommand = 1;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(link.DeviceRead(DeviceKind::Mouse), 1);
  const bool stillHeld = [&] {
    std::lock_guard lock(clock.mutex);
    return !clock.released;
  }();
  clock.Release();
  keyboard.join();
  EXPECT_TRUE(stillHeld);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5))
      << "the mouse's read waited for the keyboard's pause";
  EXPECT_EQ(keyboard_->Frames().size(), 2u);
}

// Where both kinds go through the wireless component, their routines stay serial: a
// lighting write's record follows its own header.
TEST_F(DeviceConcurrencyTest, BothKindsThroughTheWirelessComponentStaySerial) {
  YieldingClock clock;
  DeviceLink link(clock);
  auto component = std::make_shared<YieldingComponent>();
  link.transport().SetWirelessComponent(component);
  link.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  link.transport().SetWirelessMode(DeviceKind::Mouse, true);
  constexpr int kRounds = 100;
  const auto writer = [&](DeviceKind kind, uint8_t mode) {
    return std::thread([&link, kind, mode] {
      for (int i = 0; i < kRounds; ++i) {
        DeviceRequestBlock& b = link.Block(kind);
        b.opcode = 9;
        b.lighting.mode = mode;
        link.DeviceWrite(kind);
      }
    });
  };
  std::thread keyboard = writer(DeviceKind::Keyboard, 3);
  std::thread mouse = writer(DeviceKind::Mouse, 5);
  keyboard.join();
  mouse.join();
  const std::vector<std::vector<uint8_t>> reports = component->Reports();
  ASSERT_EQ(reports.size(), 4u * kRounds);
  for (size_t i = 0; i < reports.size(); i += 2) {
    // Report bytes: 6, 0, 1, command, sequence, sub-command, address (2), length, data.
    const auto address = [](const std::vector<uint8_t>& r) { return r[6] | (r[7] << 8); };
    ASSERT_EQ(address(reports[i]), 0) << i;
    EXPECT_EQ(address(reports[i + 1]), reports[i][9] * 25) << i << ": a header of mode " << int(reports[i][9]);
  }
}

}  // namespace
}  // namespace zorv
