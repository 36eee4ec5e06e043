/*
 * Checks how commands become 41-byte feature reports, how they reach a device by wire or as hex
 * text through the wireless component, and how a read is retried. Each test drives the transport
 * inside the fixture's link, then compares the frames the simulated devices recorded and the
 * pauses the clock recorded. The sequence counter lives on through a whole test, so expected
 * frames are numbered on from its current value. Frames and pauses pile up too, so tests that
 * count them per step empty them in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"

namespace zorv {
namespace {

using test::WireFrame;
using testing::ElementsAre;
using testing::ElementsAreArray;

class FeatureTransportTest : public test::LinkFixture {
 protected:
  FeatureTransport& transport() { return link_.transport(); }
};

TEST_F(FeatureTransportTest, SequenceStartsAtOneWrapsAndPausesAfterEverySend) {
  EXPECT_EQ(transport().Sequence(), 0);
  // 257 sends are one more than a byte can number, so the sequence runs 1 to 255, then 0, then 1
  // again.
  for (int i = 0; i < 257; ++i)
    EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x03, 0, 0, 0), 1);
  const auto frames = keyboard_->Frames();
  ASSERT_EQ(frames.size(), 257u);
  EXPECT_EQ(frames[0].sequence(), 1);
  EXPECT_EQ(frames[254].sequence(), 255);
  EXPECT_EQ(frames[255].sequence(), 0);  // the 256th frame
  EXPECT_EQ(frames[256].sequence(), 1);
  EXPECT_EQ(clock_.Pauses(), std::vector<int>(257, 50));
}

TEST_F(FeatureTransportTest, FramesAreAlways41BytesAndDataLengthIsLimited) {
  std::vector<uint8_t> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  struct Case {
    uint8_t length;
    size_t given;
    int result;
  };
  // A full frame is 9 header bytes plus 32 data bytes, which makes 41, so length 33 is refused.
  // Case{4, 2, 1} gives fewer bytes than its length: the length byte still says 4, and the two
  // data bytes not given go out as zero.
  for (const Case c : {Case{32, 40, 1}, Case{1, 40, 1}, Case{0, 40, 1}, Case{4, 2, 1}, Case{33, 40, 0}}) {
    SCOPED_TRACE(c.length);
    clock_.Clear();
    // Read before the send, because the send moves the counter on. The cast makes 255 + 1 wrap to
    // 0 as the frame's byte does.
    const uint8_t seq = static_cast<uint8_t>(transport().Sequence() + 1);
    EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Mouse, 0x70, 2, 0x1234, c.length,
                                            std::span<const uint8_t>(data.data(), c.given)),
              c.result);
    const auto frames = TakeFrames(DeviceKind::Mouse);
    if (c.result == 0) {  // refused: nothing sent, no pause
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(clock_.Pauses().empty());
      continue;
    }
    std::vector<uint8_t> sent(data.begin(), data.begin() + std::min<size_t>(c.length, c.given));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], test::WireReport({0x70, 2, 0x1234, c.length, sent}, seq));
    EXPECT_EQ(clock_.Pauses(), std::vector<int>{50});
  }
  EXPECT_TRUE(keyboard_->Frames().empty());
}

TEST_F(FeatureTransportTest, WirelessModeSendsHexTextThroughTheComponent) {
  auto component = std::make_shared<test::FakeWirelessComponent>();
  transport().SetWirelessMode(DeviceKind::Keyboard, true);
  transport().SetWirelessComponent(component);

  component->sendResult = -2;  // the component's 16-bit result, widened with its sign
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x81, 0, 0, 3), -2);
  std::string expected = "06 00 01 81 01 00 00 00 03 ";
  for (int i = 0; i < 32; ++i) expected += "00 ";
  ASSERT_EQ(component->texts.size(), 1u);
  EXPECT_EQ(component->texts[0], expected);
  // 41 bytes at three characters each, the blank after the last byte included.
  EXPECT_EQ(expected.size(), 123u);
  EXPECT_TRUE(keyboard_->Frames().empty());

  component->sendResult = std::nullopt;  // the call failed
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x02, 2, 0, 1), 0);
  EXPECT_EQ(component->texts.size(), 2u);

  // The mouse is not in wireless mode: its frames still go to its own device.
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Mouse, 0x03, 0, 0, 1), 1);
  EXPECT_EQ(mouse_->Frames().size(), 1u);

  transport().SetWirelessComponent(nullptr);
  clock_.Clear();
  // A missing component gives 0 but still costs the pause, unlike a missing wired handle, which
  // returns without one.
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x03, 0, 0, 1), 0);
  EXPECT_EQ(clock_.Pauses(), std::vector<int>{50});
}

TEST_F(FeatureTransportTest, WiredSendReportsWhetherTheDeviceTookIt) {
  keyboard_->FailSends(1);
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x03, 0, 0, 1), 0);
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x03, 0, 0, 1), 1);
  EXPECT_EQ(clock_.Pauses(), std::vector<int>(2, 50));
  // Without a device of the kind there is nothing to wait for.
  transport().SetFeatureHandle(DeviceKind::Keyboard, nullptr);
  EXPECT_EQ(transport().SendDeviceCommand(DeviceKind::Keyboard, 0x03, 0, 0, 1), 0);
  EXPECT_EQ(clock_.Pauses(), std::vector<int>(2, 50));
  // Every send that was not taken is counted for its kind, a payload too long as well.
  const std::array<uint8_t, 41> tooLong{};
  EXPECT_EQ(transport().SendFeatureReport(DeviceKind::Keyboard, tooLong), 0);
  // The three are the failed send, the send without a handle and the payload that was too long.
  EXPECT_EQ(transport().RefusedSends(DeviceKind::Keyboard), 3u);
  EXPECT_EQ(transport().RefusedSends(DeviceKind::Mouse), 0u);

  CommandReport reply{};
  // Filled with a non-zero pattern so that the zeros checked below must have been written by the
  // call, even though it fails.
  reply.fill(0xCC);
  EXPECT_EQ(transport().GetFeatureReport(DeviceKind::Keyboard, reply), 0);
  EXPECT_EQ(reply[0], 6);
  EXPECT_THAT(std::vector<uint8_t>(reply.begin() + 1, reply.end()), testing::Each(0));
}

// The device answers at attempt 1 to 5, or never; a miss is a reply with length byte 0 or
// a read that fails.
TEST_F(FeatureTransportTest, ReadExchangeMakesUpToFiveAttempts) {
  for (ReplyFault fault : {ReplyFault::LengthZero, ReplyFault::Fail}) {
    for (int answerAt = 1; answerAt <= 6; ++answerAt) {
      SCOPED_TRACE(answerAt);
      // The first answerAt - 1 replies miss. With answerAt 6 that is five misses, which uses up
      // all attempts.
      keyboard_->SetReplyFault(fault, answerAt - 1);
      clock_.Clear();
      const uint8_t seq = static_cast<uint8_t>(transport().Sequence() + 1);
      CommandReport reply{};
      const bool ok = transport().ReadExchange(DeviceKind::Keyboard, 0x01, 0, 0, 3, reply);
      const int attempts = std::min(answerAt, 5);
      EXPECT_EQ(ok, answerAt <= 5);
      // The caller passes command 0x01, and the request on the wire carries 0x81.
      std::vector<WireFrame> requests(attempts, WireFrame{0x81, 0, 0, 3, {}});
      EXPECT_EQ(TakeFrames(DeviceKind::Keyboard), Expect(requests, seq));  // a new sequence number each
      std::vector<int> pauses;
      for (int a = 1; a <= attempts; ++a) {
        pauses.push_back(50);
        // Each miss adds a 20 after the send's own 50, the fifth miss included. An answer at
        // attempt 3 gives 50, 20, 50, 20, 50.
        if (a < answerAt) pauses.push_back(20);
      }
      EXPECT_EQ(clock_.Pauses(), pauses);
      if (ok) {
        // Byte 8 is the length, 3 as requested, and the data follows from byte 9.
        EXPECT_THAT(std::vector<uint8_t>(reply.begin() + 8, reply.begin() + 12), ElementsAre(3, 1, 100, 0));
      }
    }
  }
  keyboard_->SetReplyFault(ReplyFault::None);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
}

TEST_F(FeatureTransportTest, HexTextHasTwoLowerCaseDigitsAndABlankPerByte) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(ReportToHexText(bytes), "00 0f a5 ff ");
  EXPECT_EQ(ReportToHexText({}), "");
}

}  // namespace
}  // namespace zorv
