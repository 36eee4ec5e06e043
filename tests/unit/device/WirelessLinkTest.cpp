#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "DeviceEventsTestSupport.h"
#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "QueuedUi.h"
#include "device/SimulatedWirelessComponent.h"
#include "device/WirelessLink.h"

namespace zorv {
namespace {

using test::Drain;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// No value means malformed text, which differs from the empty list that an empty text gives. One
// bad group within the capacity refuses the whole text.
TEST(ParseHexBytesTest, TakesTwoDigitGroupsUpToTheCapacityAndRefusesMalformedOnes) {
  struct Case {
    const char* text;
    size_t capacity;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"06 00 01 81", 64, Bytes{0x06, 0x00, 0x01, 0x81}},
      {"06 00 FF ", 64, Bytes{0x06, 0x00, 0xFF}},  // a blank at the end
      {"0a ff", 64, Bytes{0x0A, 0xFF}},            // our own sends are lower-case
      {"", 64, Bytes{}},
      {"64", 1, Bytes{0x64}},
      {"64 ZZ", 1, Bytes{0x64}},  // groups beyond the capacity are not looked at
      {"0G", 64, std::nullopt},
      {"6 00", 64, std::nullopt},
      {"060 0", 64, std::nullopt},
      {"06  00", 64, std::nullopt},  // an empty group between two blanks
      {"-1", 64, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexBytes(c.text, c.capacity), c.bytes);
  }
  // More groups than a report holds are no error; the result stops at the capacity.
  std::string many;
  for (int i = 0; i < 70; ++i) many += "11 ";
  EXPECT_EQ(ParseHexBytes(many, kWirelessReportBytes)->size(), kWirelessReportBytes);
}

// Notes the calls that change or show something as short texts in one list, so a test can compare
// their order as well as their values.
class RecordingHost : public WirelessLinkHost {
 public:
  // The component must hand this value back with its events, and Deliver checks that it does.
  uint64_t WindowHandle() override { return 77; }
  bool DeviceOpen() override { return open; }
  // Stores the flag besides noting the call, so DeviceOpen answers with what the link set last.
  void SetDeviceOpen(bool o) override {
    open = o;
    calls.push_back(std::string("open ") + (o ? "1" : "0"));
  }
  void SelectCurrentDevice(bool quiet) override { calls.push_back("select " + std::to_string(quiet)); }
  void RefreshConnectionUI(bool startApply) override {
    calls.push_back("refresh " + std::to_string(startApply));
  }
  void ShowWirelessConnected() override { calls.push_back("connected"); }
  void ShowConnectionMessage(WirelessFailure reason) override {
    calls.push_back(reason == WirelessFailure::Unavailable ? "box unavailable" : "box failed");
  }
  // The colour goes into the text too, which shows on which side of the limit a level fell.
  void ShowBattery(int level, bool background) override {
    calls.push_back("battery " + std::to_string(level) + (background ? " background" : " fore"));
  }
  void ShowCharging(bool visible) override {
    calls.push_back(std::string("charging ") + (visible ? "1" : "0"));
  }

  bool open = false;
  std::vector<std::string> calls;
};

// Keeps the parsed replies whole and only counts resync requests, which carry no data.
class RecordingReplies : public WirelessReplyTarget {
 public:
  void OnWirelessReply(const WirelessReply& reply) override { replies.push_back(reply); }
  void ResyncWireless() override { ++resyncs; }
  std::vector<WirelessReply> replies;
  int resyncs = 0;
};

// The fixture's simulated keyboard sits behind the component, so wireless requests reach the same
// firmware state that the tests edit.
class WirelessLinkTest : public test::LinkFixture {
 protected:
  WirelessLinkTest() {
    entry_.kind = DeviceKind::Keyboard;
    entry_.Pid = kSampleKeyboardProductId;
    entry_.Vids = {kSampleVendorId};
    entry_.DevNames = {"Zorv KeyboardA", "Zorv KeyboardA BT"};
    find_.UseCatalogue({entry_});
    // The component reports through the link's own sink; the test notes what it names.
    component_ = std::make_shared<SimulatedWirelessComponent>(
        keyboard_, [this, sink = wireless_.EventSink()](uint64_t window, uint32_t message, int32_t code,
                                                        const std::string& text) {
          // Noted here and checked in Deliver, since the sink only queues the event.
          named_.push_back({window, message});
          sink(window, message, code, text);
        });
    link_.transport().SetWirelessComponent(component_);
    // Without registration ConnectWireless would only show the unavailable message.
    wireless_.SetRegistered(true);
    decoder_.SetKeyboard(&keyboard);
  }
  // Runs the UI thread's share: the link takes the component's events so far.
  void Deliver() {
    // The zero time limit takes what is already queued and does not wait for more.
    ui_.RunUntil([&] { return ui_.Pending() == 0; }, std::chrono::milliseconds(0));
    // Each event names the window and message the link gave at Connect.
    for (const auto& [window, message] : named_) {
      EXPECT_EQ(window, 77u);
      EXPECT_EQ(message, 0x811u);
    }
    // Cleared so that the next Deliver checks only new events.
    named_.clear();
  }

  DeviceEntry entry_;
  FindDev find_{backend_, CatalogueSettings{}};
  std::vector<std::pair<uint64_t, uint32_t>> named_;
  std::shared_ptr<SimulatedWirelessComponent> component_;
  RecordingHost host_;
  RecordingReplies replies_;
  test::FakeTimer timer_;
  DeviceEventQueue queue_;
  DeviceFeatureMaps maps_;
  DeviceReportDecoder decoder_{queue_, maps_, [] { return true; }};
  test::FakeKeyboard keyboard;
  test::QueuedUi ui_;
  // Takes pointers to the members above and is declared last, so it is built after them and
  // destroyed before them.
  WirelessLink wireless_{{&find_, &link_.transport(), &host_, &timer_, &decoder_, &replies_, &ui_}};
};

// The component reports from threads of its own: the link takes every event on the UI thread,
// later and in order; what comes once the link is gone is dropped.
TEST_F(WirelessLinkTest, ComponentEventsReachTheLinkOnTheUiThreadInOrder) {
  const WirelessEventSink sink = wireless_.EventSink();
  std::thread component([&] {
    for (const char* level : {"0A", "14", "64"}) sink(77, WirelessLink::kEventMessage, kWirelessBattery, level);
  });
  // After the join the events have all been handed over, so an empty call list means that they are
  // waiting, not that they are late.
  component.join();
  EXPECT_THAT(host_.calls, IsEmpty()) << "not on the component's thread";
  Deliver();
  // The levels are hexadecimal: 0A is 10, 14 is 20 and 64 is 100.
  EXPECT_THAT(host_.calls, ElementsAre("battery 10 fore", "battery 20 fore", "battery 100 background"));

  RecordingHost otherHost;
  WirelessEventSink orphan;
  {
    WirelessLink gone{{&find_, &link_.transport(), &otherHost, &timer_, &decoder_, &replies_, &ui_}};
    orphan = gone.EventSink();
    // This event is queued while the link lives and delivered after its end; the one below is sent
    // after its end. Neither may reach the destroyed link or its host.
    orphan(77, WirelessLink::kEventMessage, kWirelessBattery, "64");
  }
  orphan(77, WirelessLink::kEventMessage, kWirelessBattery, "64");
  Deliver();
  EXPECT_THAT(otherHost.calls, IsEmpty());
}

TEST_F(WirelessLinkTest, ConnectsWithTheNamesOfTheFirstEntryAndComesUp) {
  wireless_.ConnectWireless();
  EXPECT_TRUE(wireless_.WirelessPending());
  // The names of an entry travel as one text, joined by a comma without a blank.
  EXPECT_THAT(component_->ConnectRequests(), ElementsAre("Zorv KeyboardA,Zorv KeyboardA BT"));
  EXPECT_FALSE(link_.transport().WirelessMode(DeviceKind::Keyboard)) << "not before the component says so";
  Deliver();
  EXPECT_TRUE(link_.transport().WirelessMode(DeviceKind::Keyboard));
  // The device is marked open before the connection is shown.
  EXPECT_THAT(host_.calls, ElementsAre("open 1", "connected"));
  // Connected: no new request.
  wireless_.ConnectWireless();
  EXPECT_EQ(component_->ConnectRequests().size(), 1u);
}

TEST_F(WirelessLinkTest, OneNameAloneAndNoComponentAtAll) {
  entry_.DevNames = {"Zorv KeyboardA"};
  find_.UseCatalogue({entry_});
  wireless_.ConnectWireless();
  EXPECT_THAT(component_->ConnectRequests(), ElementsAre("Zorv KeyboardA"));
  // With the component gone a failure still starts the pause, and the retry after it sets the
  // pending flag although there is nobody to ask.
  link_.transport().SetWirelessComponent(nullptr);
  wireless_.OnWirelessEvent(kWirelessConnectFailed, "");
  timer_.Fire();
  EXPECT_TRUE(wireless_.WirelessPending()) << "pending also without a component";
}

TEST_F(WirelessLinkTest, WithoutRegistrationOnlyTheMessageIsShown) {
  wireless_.SetRegistered(false);
  wireless_.ConnectWireless();
  EXPECT_THAT(host_.calls, ElementsAre("box unavailable"));
  // No request went out, so no event would come to end a pending state.
  EXPECT_FALSE(wireless_.WirelessPending());
  EXPECT_THAT(component_->ConnectRequests(), IsEmpty());
}

TEST_F(WirelessLinkTest, FiveFailuresRetryTenSecondsApartThenTheSixthShowsTheMessage) {
  component_->SetConnectOutcome(kWirelessConnectFailed);
  wireless_.ConnectWireless();
  // Each round takes one failure, which clears the pending flag and starts the pause of 10000 ms.
  // Firing the timer sends the next request, whose failure the next round takes.
  for (int retry = 1; retry <= 5; ++retry) {
    Deliver();  // the failure
    EXPECT_FALSE(wireless_.WirelessPending());
    EXPECT_EQ(wireless_.Retries(), retry);
    EXPECT_EQ(timer_.startedMs.back(), 10000);
    ASSERT_TRUE(timer_.Fire());
  }
  // One first request and five retries. The sixth failure starts no timer, sets the count back to
  // 0 and shows the message once.
  EXPECT_EQ(component_->ConnectRequests().size(), 6u);
  Deliver();
  EXPECT_FALSE(timer_.Fire());
  EXPECT_EQ(wireless_.Retries(), 0);
  EXPECT_THAT(host_.calls, ElementsAre("box failed"));
}

TEST_F(WirelessLinkTest, ARequestMadeDuringThePauseStands) {
  component_->SetConnectOutcome(0);
  wireless_.ConnectWireless();
  wireless_.OnWirelessEvent(kWirelessConnectFailed, "");
  // This asks at once, while the pause after the failure is still running. When the timer then
  // fires it must not ask again, so the total stays at 2.
  wireless_.OnWirelessEvent(kWirelessConnectAgain, "");
  timer_.Fire();
  EXPECT_EQ(component_->ConnectRequests().size(), 2u);
}

TEST_F(WirelessLinkTest, DisconnectEndsWirelessModeAndChoosesTheDeviceAgain) {
  wireless_.ConnectWireless();
  Deliver();
  // Drops the calls made while connecting, so only those of the disconnect are compared.
  host_.calls.clear();
  wireless_.OnWirelessEvent(kWirelessDisconnected, "");
  EXPECT_FALSE(link_.transport().WirelessMode(DeviceKind::Keyboard));
  EXPECT_FALSE(wireless_.WirelessPending());
  // The order counts: the open flag is cleared before a device is chosen, and the refresh follows
  // the choice.
  EXPECT_THAT(host_.calls, ElementsAre("open 0", "select 0", "refresh 1"));
}

TEST_F(WirelessLinkTest, ResetRequestResyncsThroughTheKeyboardAndConnectsAgain) {
  wireless_.OnWirelessEvent(kWirelessNeedsReset, "");
  EXPECT_EQ(replies_.resyncs, 1);
  // The new request goes out within the same event, without a pause.
  EXPECT_THAT(component_->ConnectRequests(), ElementsAre("Zorv KeyboardA,Zorv KeyboardA BT"));
}

// Levels are hexadecimal and held at 100, so FF (255) and 65 (101) both show 100. The background
// colour starts above 20, so 14, which is exactly 20, still gets the fore colour. Unreadable text
// changes nothing on the display and is only logged.
TEST_F(WirelessLinkTest, BatteryEventIsAPercentageAndPicksTheColourAboveTwenty) {
  wireless_.OnWirelessEvent(kWirelessBattery, "64");
  wireless_.OnWirelessEvent(kWirelessBattery, "14");
  wireless_.OnWirelessEvent(kWirelessBattery, "FF");
  wireless_.OnWirelessEvent(kWirelessBattery, "65");
  wireless_.OnWirelessEvent(kWirelessBattery, "00");
  test::LogCapture log;
  wireless_.OnWirelessEvent(kWirelessBattery, "X4");
  EXPECT_THAT(host_.calls, ElementsAre("battery 100 background", "battery 20 fore", "battery 100 background",
                                       "battery 100 background", "battery 0 fore"));
  EXPECT_THAT(log.text(), HasSubstr("unreadable"));
}

TEST_F(WirelessLinkTest, InputReportsFeedTheKeyboardDecodingAsEntryZero) {
  keyboard.places[2] = {306, 309};
  wireless_.ConnectWireless();
  Bytes keys(22, 0);
  keys[0] = 5;
  keys[2] = 0x04;
  component_->SendInputReport(keys);
  component_->Emit(kWirelessReportFirst, "");        // an empty text: no report, no release
  component_->Emit(kWirelessReportFirst, "05 00");   // cut short: no release either
  component_->Emit(kWirelessReportFirst, "05 00 0G");  // refused whole
  keys[2] = 0x00;
  component_->SendInputReport(keys);
  Deliver();
  // The whole sequence yields one event, with entry 0 as its first field; the three bad reports in
  // the middle add nothing.
  EXPECT_THAT(Drain(queue_), ElementsAre(DeviceEvent{0, 3, -1, 306}));
}

TEST_F(WirelessLinkTest, StatusReplyShowsChargingAndTheFirstBatteryLevel) {
  keyboard_->EditState([](FirmwareState& s) {
    // 0xE4 is 0x80 + 100: the top bit says charging, and the low seven bits are the level.
    s.battery = 0xE4;
    s.statusValue = 9;
  });
  component_->SetConnectOutcome(kWirelessConnected);
  wireless_.ConnectWireless();
  Deliver();
  host_.calls.clear();
  DeviceRequestBlock& block = link_.KeyboardBlock();
  block.opcode = kOpStatus;
  ASSERT_EQ(link_.DeviceRead(DeviceKind::Keyboard), 1);
  link_.DeviceRead(DeviceKind::Keyboard);
  Deliver();
  // Both replies update the charging sign, but the level is shown for the first one only.
  EXPECT_THAT(host_.calls, ElementsAre("charging 1", "battery 100 background", "charging 1"));
  ASSERT_EQ(replies_.replies.size(), 2u);
  EXPECT_EQ(replies_.replies[0].command, kOpStatus);
  // The third data byte of a status reply carries statusValue.
  EXPECT_EQ(replies_.replies[0].Data(2), 9);
}

TEST_F(WirelessLinkTest, RepliesNameTheirRequestByTheirHeaderOrByTheLastRequest) {
  component_->SetConnectOutcome(kWirelessConnected);
  wireless_.ConnectWireless();
  Deliver();
  // Two reads of command 2 go out before their replies come back: each reply names its own.
  DeviceRequestBlock& block = link_.KeyboardBlock();
  block.opcode = kOpSettings;
  block.subCommand = 2;
  link_.DeviceRead(DeviceKind::Keyboard);
  // The block changes while the first reply is still queued. A link that looked only at the last
  // request would give both replies sub-command 1.
  block.subCommand = 1;
  link_.DeviceRead(DeviceKind::Keyboard);
  Deliver();
  ASSERT_EQ(replies_.replies.size(), 2u);
  EXPECT_EQ(replies_.replies[0].subCommand, 2);
  EXPECT_EQ(replies_.replies[1].subCommand, 1);
  // A reply without the request's header is taken as the answer to the last one.
  replies_.replies.clear();
  // The header has 0 where the command belongs, so the link falls back to the last request,
  // settings with sub-command 1. Data counts from byte 9, which makes 12 the first data byte.
  wireless_.OnWirelessEvent(kWirelessReplyFirst + 2, "06 00 00 00 00 00 00 00 08 12 34");
  ASSERT_EQ(replies_.replies.size(), 1u);
  EXPECT_EQ(replies_.replies[0].command, kOpSettings);
  EXPECT_EQ(replies_.replies[0].subCommand, 1);
  EXPECT_EQ(replies_.replies[0].Data(0), 0x12);
  EXPECT_EQ(replies_.replies[0].Data(40), 0) << "bytes beyond the report read as 0";
}

TEST_F(WirelessLinkTest, MalformedRepliesAreIgnored) {
  test::LogCapture log;
  // Only the last group is bad, yet the reply is dropped whole: neither the charging bit nor the
  // level in E4 reaches the host.
  wireless_.OnWirelessEvent(kWirelessReplyFirst + 1, "06 00 01 81 01 00 00 00 03 00 E4 ?9");
  EXPECT_THAT(replies_.replies, IsEmpty());
  EXPECT_THAT(host_.calls, IsEmpty());
  EXPECT_THAT(log.text(), HasSubstr("malformed"));
}

}  // namespace
}  // namespace zorv
