// A macro through the request blocks: opcode 8 encodes it, uploads its bytes to the
// simulated device in 32-byte pieces, and reads back and decodes what the device keeps.
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "MacroActionsForTests.h"
#include "device/MacroBytes.h"

namespace zorv {
namespace {

constexpr DeviceKind kKb = DeviceKind::Keyboard;
constexpr DeviceKind kMouse = DeviceKind::Mouse;

using test::Action;

MacroActions Make(const std::vector<Action>& actions, uint16_t repeat = 2) {
  return test::MakeActions(actions, 0, repeat);
}

class MacroTransferTest : public test::LinkFixture {
 protected:
  // Returns what DeviceWrite answers: 1 for success, 0 or a kMacroWrite code for a refusal.
  // memoryId travels as the sub-command and names the macro memory, independently of keyIndex.
  int Upload(DeviceKind kind, uint16_t keyIndex, uint8_t memoryId, const MacroActions& actions,
             uint32_t scroll = 0) {
    DeviceRequestBlock& b = link_.Block(kind);
    // Leftovers of an earlier request must not reach this one.
    b = DeviceRequestBlock{};
    b.opcode = kOpMacro;
    b.subCommand = memoryId;
    b.keyIndex = keyIndex;
    b.scrollKey = scroll;
    b.macro = actions;
    return link_.DeviceWrite(kind);
  }

  // As a member it captures during the whole test, so a refusal logged inside Upload can be
  // searched afterwards.
  test::LogCapture log_;
};

TEST_F(MacroTransferTest, UploadSendsTheEncodedBytesInPieces) {
  std::vector<Action> actions = {{0x04, 1, 20},       {0x04, 2, 300},        {0xE8, 1, 5}, {0xFD, 9, 0, 4},
                                 {0xFE, 4, 10, 5, 3}, {0xFE, 6, 1000, 7, 8}, {0xF7, 0, 0}};
  for (int i = 0; i < 5; ++i) actions.push_back({static_cast<uint8_t>(0x10 + i), 1, 50});
  const MacroActions macro = Make(actions);
  const std::vector<uint8_t> bytes = EncodeMacroBytes(macro).bytes;
  // 4 header bytes, then 2 + 6 + 2 + 2 + 6 + 10 for the first six actions, 10 for 0xF7, which
  // repeats the length of the move before it, and 5 times 2 for the keys. The 52 bytes go out as
  // 32 and 20.
  ASSERT_EQ(bytes.size(), 52u);

  EXPECT_EQ(Upload(kKb, 40, 7, macro), 1);
  const auto frames = keyboard_->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].subCommand(), 7);
  EXPECT_EQ(frames[0].length(), 32);
  EXPECT_EQ(frames[1].address(), 32);
  EXPECT_EQ(frames[1].length(), 20);
  // The device keeps the joined pieces under memory 7, not under key 40.
  EXPECT_EQ(keyboard_->State().slots[0].macros.at(7), bytes);
}

TEST_F(MacroTransferTest, MacrosTheDeviceCannotTakeSendNothing) {
  struct Case {
    const char* name;
    DeviceKind kind;
    uint16_t keyIndex;
    MacroActions macro;
    int result;
  };
  MacroActions tooMany;
  tooMany.num = kMaxMacroActions + 1;
  // 86 keys at delay 200 take six bytes each, 520 with the header and so above the 512 limit. The
  // mouse row fails on its key index and gives a plain 0, not a macro code.
  const Case cases[] = {
      {"513 bytes", kKb, 1, Make(std::vector<Action>(86, Action{0x04, 1, 200})), kMacroWriteTooLong},
      {"move too far", kKb, 1, Make({{0x04, 1, 1}, {0xFE, 6, 1, 40000, 0}}), kMacroWriteMoveRefused},
      {"more actions than the block holds", kKb, 1, tooMany, kMacroWriteTooMany},
      {"mouse key 16", kMouse, 16, Make({{0x04, 1, 1}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Upload(c.kind, c.keyIndex, 3, c.macro), c.result);
    // The refusal has to come before the first frame, or the device would be left with part of a
    // macro.
    EXPECT_TRUE(Device(c.kind).Frames().empty());
    EXPECT_TRUE(Device(c.kind).State().slots[0].macros.empty());
  }
  EXPECT_NE(log_.text().find("move action 1"), std::string::npos);
}

TEST_F(MacroTransferTest, ReadBackDecodesWhatTheKeyPlays) {
  const MacroActions macro = Make({{0x04, 1, 20}, {0x04, 2, 300}, {0xFD, 9, 0, 4}, {0xFE, 3, 1000, 7, 8}}, 3);
  ASSERT_EQ(Upload(kMouse, 2, 5, macro), 1);
  // The download names the key; the device follows the key's action to its macro memory.
  mouse_->EditState([](FirmwareState& s) {
    // Key 2 has its four action bytes at 8 to 11, and byte 10 names memory 5, where the upload
    // went. Without this the key would not lead to the uploaded macro.
    s.slots[0].keys[8] = 0x0A;
    s.slots[0].keys[10] = 5;
  });
  DeviceRequestBlock& b = link_.Block(kMouse);
  b.opcode = kOpMacro;
  b.keyIndex = 2;
  b.scrollKey = 0;
  // Emptied so that the values checked below can come only from the device.
  b.macro = MacroActions{};
  ASSERT_EQ(link_.DeviceRead(kMouse), 1);
  EXPECT_EQ(b.macro.macRpt, 3);
  EXPECT_EQ(b.macro.num, 4);
  EXPECT_EQ(b.macro.macDly[1], 300u);
  EXPECT_EQ(b.macro.macSta[1], 2);
  EXPECT_EQ(b.macro.extVal[2].x, 4);
  // 7 to the left comes back as -7, because the sign travels and the direction state does not.
  EXPECT_EQ(static_cast<int16_t>(b.macro.extVal[3].x), -7);
  EXPECT_EQ(b.macro.macDly[3], 1000u);

  b.keyIndex = 16;
  // The read still returns 1 for this index, but the block must not keep the macro of the read
  // before.
  ASSERT_EQ(link_.DeviceRead(kMouse), 1);
  EXPECT_EQ(b.macro, MacroActions{});  // nothing could be read
}

}  // namespace
}  // namespace zorv
