/*
 * Drives simulated HID devices through open handles and compares what the host sees with what the
 * firmware recorded. Frames built here go out as feature reports; the firmware logs them, changes
 * its state and keeps a reply for the next read. Devices can also be unplugged, made to fail or
 * made to lose frames, which pins down how handles, notices and counters behave in those cases.
 * The last test covers the factory that picks the backend from an environment variable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <thread>

#include "DeviceTestSupport.h"
#include "device/hid/HidBackendFactory.h"
#include "device/hid/SimulatedBackend.h"

namespace zorv {
namespace {

using testing::ElementsAre;

// A raw 41-byte command frame as the host sends it; the length defaults to the data's.
FeatureReport Frame(uint8_t command, uint8_t seq, uint8_t sub, uint16_t address, std::vector<uint8_t> data,
                    int length = -1) {
  // A read request carries no data but must state how many bytes it wants, so it passes the length
  // itself.
  const auto n = static_cast<uint8_t>(length < 0 ? data.size() : length);
  return test::WireReport({command, sub, address, n, std::move(data)}, seq);
}

FeatureReport Get(HidDevice& h, int* result = nullptr) {
  FeatureReport r{};
  // The first byte selects the report to fetch and must be set before the call.
  r[0] = 6;
  const int n = h.GetFeatureReport(r);
  if (result) *result = n;
  return r;
}

// Data starts after nine header bytes, and byte 8 holds its length. The cap of 32 keeps the end
// within the 41-byte report even when the length is garbage such as 0xEE.
std::vector<uint8_t> ReplyData(const FeatureReport& r) {
  return std::vector<uint8_t>(r.begin() + 9, r.begin() + 9 + std::min<int>(r[8], 32));
}

// A usage page that the device does not have gives a default info, not an error.
HidDeviceInfo Collection(const SimulatedDevice& d, uint16_t usagePage) {
  for (const auto& c : d.Collections())
    if (c.usagePage == usagePage) return c;
  return {};
}

class SimulatedBackendTest : public testing::Test {
 protected:
  SimulatedBackend backend_;
};

// The two collections of a device share one path, so the path alone does not name what to open;
// the usage page has to go with it.
TEST_F(SimulatedBackendTest, SampleDevicesShowTwoCollectionsOnOnePath) {
  const auto kb = backend_.AddSampleKeyboard();
  const auto mouse = backend_.AddSampleMouse();
  const auto all = backend_.Enumerate();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].path, all[1].path);
  EXPECT_NE(all[0].path, all[2].path);
  EXPECT_EQ(all[0].usagePage, 0xFF00);
  EXPECT_EQ(all[1].usagePage, 0xFF01);
  // Entries come in the order in which the devices were added: 0 and 1 are the keyboard, 2 and 3
  // the mouse.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(all[i].vendorId, 0x5A4F);
    EXPECT_EQ(all[i].productId, 0x4B31);
    EXPECT_EQ(all[i].usage, 1);
    EXPECT_EQ(all[i].productString, "Zorv KeyboardA");
    EXPECT_EQ(all[2 + i].productId, 0x4D31);
    EXPECT_EQ(all[2 + i].productString, "Zorv MouseA");
  }
  EXPECT_EQ(mouse->State().statusValue, kSampleMouseChipId);
  EXPECT_EQ(kb->State().statusValue, 0);
}

TEST_F(SimulatedBackendTest, OpenAndCloseAreCounted) {
  const auto kb = backend_.AddSampleKeyboard();
  {
    auto in = backend_.Open(Collection(*kb, kInputUsagePage));
    auto out = backend_.Open(Collection(*kb, kFeatureUsagePage));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(kb->OpenHandles(), 2);
    out->Close();
    out->Close();  // a second close changes nothing
    EXPECT_FALSE(out->IsOpen());
    EXPECT_EQ(kb->OpenHandles(), 1);
  }  // the last handle closes when it goes away
  EXPECT_EQ(kb->OpenHandles(), 0);
  // These are running totals, while OpenHandles is the number open now. Two closes for two opens
  // show that the repeated Close was not counted.
  EXPECT_EQ(kb->OpenCount(), 2);
  EXPECT_EQ(kb->CloseCount(), 2);

  // Path and usage page must both match: first the page is wrong, then the path. Neither refusal
  // may add to the open count.
  HidDeviceInfo wrong = Collection(*kb, kFeatureUsagePage);
  wrong.usagePage = 0x0001;
  EXPECT_EQ(backend_.Open(wrong), nullptr);
  wrong = Collection(*kb, kFeatureUsagePage);
  wrong.path = "simulated/none";
  EXPECT_EQ(backend_.Open(wrong), nullptr);
  EXPECT_EQ(kb->OpenCount(), 2);
}

TEST_F(SimulatedBackendTest, ArrivalAndRemovalNoticesComeThroughTheDescriptor) {
  std::vector<HidNotice> seen;
  backend_.SetNoticeHandler([&](const HidNotice& n) { seen.push_back(n); });
  const int fd = backend_.NoticeDescriptor();
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  // A zero timeout asks whether the descriptor is readable at this moment, without waiting.
  EXPECT_EQ(poll(&p, 1, 0), 0);

  const auto kb = backend_.AddSampleKeyboard("simulated/kb");
  backend_.RemoveDevice(kb);
  ASSERT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(seen.empty());  // delivered only by DispatchNotices
  backend_.DispatchNotices();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, HidNotice::Kind::Arrival);
  EXPECT_EQ(seen[1].kind, HidNotice::Kind::Removal);
  EXPECT_EQ(seen[1].path, "simulated/kb");
  EXPECT_EQ(seen[1].vendorId, 0x5A4F);
  EXPECT_EQ(seen[1].productId, 0x4B31);
  // Dispatching must also empty the descriptor, otherwise a poll loop would keep waking for
  // notices already delivered.
  EXPECT_EQ(poll(&p, 1, 0), 0);
  backend_.DispatchNotices();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SimulatedBackendTest, RemovedDeviceKillsItsHandlesForGood) {
  const auto kb = backend_.AddSampleKeyboard();
  auto in = backend_.Open(Collection(*kb, kInputUsagePage));
  auto out = backend_.Open(Collection(*kb, kFeatureUsagePage));
  std::array<uint8_t, 64> buf{};
  int blockedRead = 0;
  // A timeout of -1 waits without end, so the removal itself has to wake the reader or the join
  // would hang. The result is -1 whether the read starts before or after the removal.
  std::thread reader([&] { blockedRead = in->ReadInputReport(buf, -1); });
  backend_.RemoveDevice(kb);
  reader.join();
  EXPECT_EQ(blockedRead, -1);
  EXPECT_TRUE(backend_.Enumerate().empty());
  EXPECT_EQ(out->SendFeatureReport(Frame(0x81, 1, 0, 0, {}, 3)), -1);
  EXPECT_EQ(backend_.Open(Collection(*kb, kFeatureUsagePage)), nullptr);

  // The same device object comes back with its two collections, but a handle belongs to the
  // connection it was opened on, so a new one is needed.
  backend_.ReplugDevice(kb);
  EXPECT_EQ(backend_.Enumerate().size(), 2u);
  EXPECT_EQ(out->SendFeatureReport(Frame(0x81, 1, 0, 0, {}, 3)), -1);  // the old handle stays dead
  auto fresh = backend_.Open(Collection(*kb, kFeatureUsagePage));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->SendFeatureReport(Frame(0x81, 1, 0, 0, {}, 3)), 41);
}

TEST_F(SimulatedBackendTest, InputReportsReachOpenInputHandles) {
  const auto mouse = backend_.AddSampleMouse();
  auto in = backend_.Open(Collection(*mouse, kInputUsagePage));
  auto out = backend_.Open(Collection(*mouse, kFeatureUsagePage));
  std::array<uint8_t, 64> buf{};
  // 0 means that nothing arrived in time, as against -1 for a closed or dead handle.
  EXPECT_EQ(in->ReadInputReport(buf, 0), 0);
  mouse->PushInputReport({5, 1, 0x02, 0x00});
  EXPECT_EQ(in->ReadInputReport(buf, 1000), 4);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[2], 0x02);
  EXPECT_EQ(out->ReadInputReport(buf, 0), 0);  // the feature collection gets no input reports

  int blockedRead = 0;
  std::thread reader([&] { blockedRead = in->ReadInputReport(buf, -1); });
  // Closing from another thread must release a reader that has no time limit, just as removal
  // does.
  in->Close();
  reader.join();
  EXPECT_EQ(blockedRead, -1);
}

TEST_F(SimulatedBackendTest, FirmwareLogsFramesAndAnswersReadsInTheReplyLayout) {
  const auto kb = backend_.AddSampleKeyboard();
  auto h = backend_.Open(Collection(*kb, kFeatureUsagePage));
  ASSERT_EQ(h->SendFeatureReport(Frame(0x02, 1, 1, 4, {0x12, 0x34})), 41);  // stamp of slot 2
  // Command 0x02 with 0x80 added is the matching read, and 8 is the number of bytes wanted. The
  // reply repeats command, sequence number, sub-command, address and length in its header.
  ASSERT_EQ(h->SendFeatureReport(Frame(0x82, 2, 1, 0, {}, 8)), 41);
  int n = 0;
  const FeatureReport reply = Get(*h, &n);
  EXPECT_EQ(n, 41);
  EXPECT_THAT(std::vector<uint8_t>(reply.begin(), reply.begin() + 9),
              ElementsAre(6, 0x00, 0x01, 0x82, 2, 1, 0, 0, 8));
  // The stamp of slot 2 has two bytes and starts at 2 * 2 = 4, so the written pair appears at
  // positions 4 and 5. The high byte comes first, hence 0x1234 in the state.
  EXPECT_THAT(ReplyData(reply), ElementsAre(0, 0, 0, 0, 0x12, 0x34, 0, 0));
  EXPECT_EQ(kb->State().stamps[2], 0x1234);
  EXPECT_EQ(Get(*h)[8], 0);  // the reply was taken

  const auto frames = kb->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].command(), 0x02);
  EXPECT_EQ(frames[0].address(), 4);
  EXPECT_THAT(frames[0].data(), ElementsAre(0x12, 0x34));
  EXPECT_TRUE(frames[1].isReadRequest());

  ASSERT_EQ(h->SendFeatureReport(Frame(0x55, 3, 0, 0, {1})), 41);  // a command it does not know
  // The send succeeds and the frame is logged although the firmware rejects it, so the host learns
  // nothing of the rejection from the write.
  EXPECT_EQ(kb->RejectedFrames(), 1);
  EXPECT_EQ(kb->Frames().size(), 3u);
}

TEST_F(SimulatedBackendTest, WritesGoToTheActiveSlot) {
  const auto mouse = backend_.AddSampleMouse();
  auto h = backend_.Open(Collection(*mouse, kFeatureUsagePage));
  // This has to go first: the frames after it carry no slot number and land in the slot that is
  // active when they arrive.
  h->SendFeatureReport(Frame(0x02, 1, 2, 0, {1}));                 // select slot 1
  h->SendFeatureReport(Frame(0x03, 2, 0, 0, {2}));                 // polling rate
  h->SendFeatureReport(Frame(0x04, 3, 0, 8, {0x01, 0x02, 0, 0}));  // key 2
  // Sub-command 7 is the macro memory and the address is the position in it. The next piece puts
  // two bytes at 32, which makes 34 bytes in all.
  h->SendFeatureReport(Frame(0x08, 4, 7, 0, {1, 0, 2, 0, 4, 0x80}));
  h->SendFeatureReport(Frame(0x08, 5, 7, 32, {9, 9}));
  const FirmwareState s = mouse->State();
  EXPECT_EQ(s.activeSlot, 1);
  EXPECT_EQ(s.slots[1].pollingRate, 2);
  // Slot 0 was not active and must keep its starting value.
  EXPECT_EQ(s.slots[0].pollingRate, 8);
  EXPECT_EQ(s.slots[1].keys[8], 0x01);
  EXPECT_EQ(s.slots[1].keys[9], 0x02);
  ASSERT_EQ(s.slots[1].macros.count(7), 1u);
  EXPECT_EQ(s.slots[1].macros.at(7).size(), 34u);
  EXPECT_EQ(s.slots[1].macros.at(7)[33], 9);
  EXPECT_TRUE(s.slots[0].macros.empty());
}

TEST_F(SimulatedBackendTest, ReplyFaultsLastForTheirCount) {
  const auto kb = backend_.AddSampleKeyboard();
  auto h = backend_.Open(Collection(*kb, kFeatureUsagePage));
  const auto request = Frame(0x81, 1, 0, 0, {}, 3);
  struct Case {
    ReplyFault fault;
    int result;
    uint8_t length;
  };
  // Each fault looks different to the host: a failed read, a good read with length 0, and a good
  // read with a nonsense length.
  for (const Case c : {Case{ReplyFault::Fail, -1, 0}, Case{ReplyFault::LengthZero, 41, 0},
                       Case{ReplyFault::Garbage, 41, 0xEE}}) {
    // The count is in replies: two exchanges are faulty, and the third must be normal again.
    kb->SetReplyFault(c.fault, 2);
    for (int i = 0; i < 2; ++i) {
      h->SendFeatureReport(request);
      int n = 0;
      const auto r = Get(*h, &n);
      EXPECT_EQ(n, c.result);
      // After a failed read there is no report to check.
      if (n > 0) {
        EXPECT_EQ(r[8], c.length);
      }
    }
    h->SendFeatureReport(request);
    EXPECT_THAT(ReplyData(Get(*h)), ElementsAre(1, 100, 0));
  }
  // Without a count the fault stays until it is set back to None.
  kb->SetReplyFault(ReplyFault::LengthZero);  // for good
  for (int i = 0; i < 10; ++i) {
    h->SendFeatureReport(request);
    EXPECT_EQ(Get(*h)[8], 0);
  }
  kb->SetReplyFault(ReplyFault::None);
  kb->FailSends(1);
  EXPECT_EQ(h->SendFeatureReport(request), -1);
  EXPECT_EQ(h->SendFeatureReport(request), 41);
  // The reads above each followed their own request, so a fault must not be mistaken for
  // interleaving.
  EXPECT_EQ(kb->InterleavedReads(), 0);
}

TEST_F(SimulatedBackendTest, SendsCanBeLostAfterSomeFrames) {
  const auto kb = backend_.AddSampleKeyboard();
  auto h = backend_.Open(Collection(*kb, kFeatureUsagePage));
  const FeatureReport slot1 = Frame(0x02, 1, 2, 0, {1});
  for (const bool reported : {true, false}) {
    // Without this the frame count at the end of the second round would include the first round.
    kb->ClearFrames();
    // One frame gets through, the next two are lost and the fourth gets through, which leaves 2 in
    // the log. With reported false the lost sends still return 41, so that result does not prove
    // delivery.
    kb->LoseSendsAfterFrames(1, 2, reported);
    EXPECT_EQ(h->SendFeatureReport(slot1), 41);
    // Lost on the way: refused, or taken as sent without reaching the device.
    EXPECT_EQ(h->SendFeatureReport(slot1), reported ? -1 : 41);
    EXPECT_EQ(h->SendFeatureReport(slot1), reported ? -1 : 41);
    EXPECT_EQ(h->SendFeatureReport(slot1), 41);
    EXPECT_EQ(kb->Frames().size(), 2u);
  }
}

TEST_F(SimulatedBackendTest, DeviceCanDisappearInTheMiddleOfAnExchange) {
  const auto kb = backend_.AddSampleKeyboard();
  auto h = backend_.Open(Collection(*kb, kFeatureUsagePage));
  // The second frame is still taken and its send succeeds. The device is gone when the reply is
  // fetched, so the failure shows only in the read.
  kb->DisappearAfterFrames(2);
  EXPECT_EQ(h->SendFeatureReport(Frame(0x09, 1, 0, 0, {3})), 41);
  EXPECT_EQ(h->SendFeatureReport(Frame(0x89, 2, 0, 0, {}, 25)), 41);
  int n = 0;
  Get(*h, &n);
  EXPECT_EQ(n, -1);
  EXPECT_FALSE(kb->IsPlugged());
  EXPECT_EQ(kb->Frames().size(), 2u);
}

// A read counts as interleaved when the last frame sent to that device was not a read request
// still waiting for its reply. Each device has its own counter, and the backend gives the sum.
TEST_F(SimulatedBackendTest, ReadNotFollowingItsOwnRequestIsCountedAsInterleaved) {
  const auto kb = backend_.AddSampleKeyboard();
  const auto mouse = backend_.AddSampleMouse();
  auto k = backend_.Open(Collection(*kb, kFeatureUsagePage));
  auto m = backend_.Open(Collection(*mouse, kFeatureUsagePage));
  k->SendFeatureReport(Frame(0x81, 1, 0, 0, {}, 3));
  Get(*k);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
  k->SendFeatureReport(Frame(0x81, 2, 0, 0, {}, 3));
  m->SendFeatureReport(Frame(0x03, 3, 0, 0, {1}));  // another device's frame: its own business
  Get(*k);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
  k->SendFeatureReport(Frame(0x81, 4, 0, 0, {}, 3));
  k->SendFeatureReport(Frame(0x03, 5, 0, 0, {1}));  // a frame to the same device comes between
  Get(*k);
  Get(*m);  // and a read without a request
  EXPECT_EQ(kb->InterleavedReads(), 1);
  EXPECT_EQ(mouse->InterleavedReads(), 1);
  EXPECT_EQ(backend_.InterleavedReads(), 2);
}

TEST(HidBackendFactoryTest, EnvironmentChoosesTheSimulatedDevices) {
  const char* old = std::getenv("ZORV_HID_BACKEND");
  // getenv points into the environment, which setenv may change, so the value is copied before the
  // variable is touched.
  const std::string saved = old ? old : "";
  setenv("ZORV_HID_BACKEND", "simulated", 1);
  auto simulated = CreateHidBackend();
  ASSERT_NE(dynamic_cast<SimulatedBackend*>(simulated.get()), nullptr);
  EXPECT_EQ(simulated->Enumerate().size(), 4u);
  unsetenv("ZORV_HID_BACKEND");
  auto real = CreateHidBackend();
  EXPECT_EQ(dynamic_cast<SimulatedBackend*>(real.get()), nullptr);
  // If the variable was not set before, unsetenv has already restored that.
  if (old) setenv("ZORV_HID_BACKEND", saved.c_str(), 1);
}

}  // namespace
}  // namespace zorv
