// The device's macro byte run: encoding of every action kind, the length limit, moves the
// device field cannot carry, and decoding what was encoded.
#include <gtest/gtest.h>

#include <vector>

#include "MacroActionsForTests.h"
#include "device/MacroBytes.h"

namespace zorv {
namespace {

using test::Action;

// The repeat count goes into the first two header bytes, low byte first.
MacroActions Make(const std::vector<Action>& actions, uint16_t repeat = 1) {
  return test::MakeActions(actions, 0, repeat);
}

using Bytes = std::vector<uint8_t>;

// The action bytes after the 4-byte header.
Bytes Body(const EncodedMacro& e) { return Bytes(e.bytes.begin() + 4, e.bytes.end()); }

// A row gives code, state, delay, then x and y. A key takes two bytes: the code, then the delay in
// the low seven bits, with 0x80 added for state 2. What exceeds 127 goes into an extension, 0xFF
// and three bytes, low byte first: 128 becomes 0x7F, 0xFF, 1, 0, 0. A release at 128 has 0xFF as
// its own second byte too, so only the position tells that byte from the marker.
TEST(MacroBytes, EncodesEveryActionKind) {
  struct Case {
    const char* name;
    std::vector<Action> actions;
    Bytes body;
  };
  // The second byte of a DPI action is its value, so a delay above 0 needs the extension. A move
  // holds up to 255 in that byte and carries signed 16-bit x and y: 256 leaves 1 for the
  // extension, and 5 to the left becomes 0xFFFB. Other codes carry no delay. They are padded with
  // zeros to the length of the action before them, six bytes after a key at 200, and take one byte
  // when they come first.
  const Case cases[] = {
      {"key press, delay 127", {{0x04, 1, 127}}, {0x04, 0x7F}},
      {"key press, delay 128", {{0x04, 1, 128}}, {0x04, 0x7F, 0xFF, 0x01, 0x00, 0x00}},
      {"key release, delay 128", {{0x04, 2, 128}}, {0x04, 0xFF, 0xFF, 0x01, 0x00, 0x00}},
      {"key release, delay 20", {{0xE0, 2, 20}}, {0xE0, 0x94}},
      {"mouse button as key code", {{0xEC, 1, 5}}, {0xEC, 0x05}},
      {"24-bit extension keeps the low bytes",
       {{0x05, 1, 127 + 0x123456}},
       {0x05, 0x7F, 0xFF, 0x56, 0x34, 0x12}},
      {"DPI, delay 0", {{0xFD, 9, 0, 7}}, {0xFD, 0x07}},
      {"DPI, delay 1", {{0xFD, 9, 1, 7}}, {0xFD, 0x07, 0xFF, 0x01, 0x00, 0x00}},
      {"move left and down", {{0xFE, 4, 10, 5, 3}}, {0xFE, 0x0A, 0xFB, 0xFF, 0x03, 0x00}},
      {"move left and up", {{0xFE, 3, 0, 1, 2}}, {0xFE, 0x00, 0xFF, 0xFF, 0xFE, 0xFF}},
      {"move right and up", {{0xFE, 5, 0, 1, 2}}, {0xFE, 0x00, 0x01, 0x00, 0xFE, 0xFF}},
      {"move right and down", {{0xFE, 6, 255, 1, 2}}, {0xFE, 0xFF, 0x01, 0x00, 0x02, 0x00}},
      {"move, delay 256",
       {{0xFE, 6, 256, 1, 2}},
       {0xFE, 0xFF, 0x01, 0x00, 0x02, 0x00, 0xFF, 0x01, 0x00, 0x00}},
      {"move in another state keeps the signed values",
       {{0xFE, 0, 0, 0xFFFF, 2}},
       {0xFE, 0, 0xFF, 0xFF, 2, 0}},
      {"other code first", {{0xF7, 0, 300}}, {0xF7}},
      {"other code after a long key",
       {{0x04, 1, 200}, {0xF7, 0, 0}},
       {0x04, 0x7F, 0xFF, 0x49, 0x00, 0x00, 0xF7, 0, 0, 0, 0, 0}},
      {"other codes repeat the length",
       {{0xFD, 9, 0, 1}, {0x00, 0, 50}, {0xFF, 1, 9}},
       {0xFD, 0x01, 0x00, 0x00, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two bytes of the repeat count differ, so a swapped order would show in the header
    // checks.
    const EncodedMacro e = EncodeMacroBytes(Make(c.actions, 0x0102));
    ASSERT_EQ(e.error, MacroBytesError::None);
    ASSERT_GE(e.bytes.size(), 4u);
    EXPECT_EQ(e.bytes[0], 0x02);
    EXPECT_EQ(e.bytes[1], 0x01);
    // The stored length counts the body alone, without the four header bytes.
    EXPECT_EQ(e.bytes[2] | (e.bytes[3] << 8), static_cast<int>(c.body.size()));
    EXPECT_EQ(Body(e), c.body);
    // Measuring has to agree with encoding, and the size must not depend on the repeat count,
    // which is 1 here.
    EXPECT_EQ(MeasureMacroBytes(Make(c.actions)).size, e.bytes.size());
  }
}

TEST(MacroBytes, EmptyMacroIsTheHeaderOnly) {
  EXPECT_EQ(EncodeMacroBytes(Make({}, 1)).bytes, (Bytes{0x01, 0x00, 0x00, 0x00}));
}

TEST(MacroBytes, LengthLimitIs512Bytes) {
  // 254 two-byte keys give 512 bytes; one more byte gives 513.
  std::vector<Action> keys(254, Action{0x04, 1, 10});
  const EncodedMacro fits = EncodeMacroBytes(Make(keys));
  EXPECT_EQ(fits.error, MacroBytesError::None);
  EXPECT_EQ(fits.bytes.size(), 512u);

  keys.insert(keys.begin(), Action{0xF7, 0, 0});  // one byte as the first action
  const MacroActions over = Make(keys);
  // Measuring gives the full size even past the limit: 4 + 1 + 508.
  ASSERT_EQ(MeasureMacroBytes(over).size, 513u);
  const EncodedMacro refused = EncodeMacroBytes(over);
  EXPECT_EQ(refused.error, MacroBytesError::TooLong);
  // A refused macro hands back no bytes, so a caller cannot send a cut one.
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(MacroBytes, RefusesMovesTheDeviceCannotCarry) {
  struct Case {
    uint8_t state;
    uint16_t x, y;
    bool ok;
  };
  // The field is a signed 16-bit value, so the direction decides the limit: left and up are
  // negated and reach 32768, right and down stop at 32767. State 5 is right and up, so x 32768
  // fails while y 32768 passes. State 0 copies the values as they are and has no limit to exceed.
  const Case cases[] = {
      {6, 32767, 32767, true},  {6, 32768, 0, false}, {6, 0, 40000, false},
      {3, 32768, 32768, true},  {3, 32769, 0, false}, {4, 0, 32768, false},
      {5, 32768, 32768, false}, {5, 1, 32768, true},  {0, 40000, 65535, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " x " << c.x << " y " << c.y);
    // The key in front puts the move at index 1, so the reported action cannot match by being a
    // default 0.
    const MacroActions a = Make({{0x04, 1, 1}, {0xFE, c.state, 1, c.x, c.y}});
    const EncodedMacro e = EncodeMacroBytes(a);
    if (c.ok) {
      EXPECT_EQ(e.error, MacroBytesError::None);
    } else {
      EXPECT_EQ(e.error, MacroBytesError::MoveOutOfRange);
      EXPECT_EQ(e.action, 1);
      EXPECT_TRUE(e.bytes.empty());
      EXPECT_EQ(MeasureMacroBytes(a).error, MacroBytesError::MoveOutOfRange);
    }
  }
}

TEST(MacroBytes, RefusesAnActionCountBeyondTheBlock) {
  MacroActions a;
  // The count alone must lead to the refusal; no action is filled in.
  a.num = kMaxMacroActions + 1;
  EXPECT_EQ(EncodeMacroBytes(a).error, MacroBytesError::TooManyActions);
}

TEST(MacroBytes, DecodesWhatWasEncoded) {
  // The delays cross each split: 5000 is 127 + 4873 for a key, 70000 sits whole in the DPI
  // extension, and 1000 is 255 + 745 for a move.
  const MacroActions sent = Make({{0x04, 1, 20},
                                  {0x04, 2, 128},
                                  {0xE8, 1, 5000},
                                  {0xFD, 9, 0, 3},
                                  {0xFD, 9, 70000, 4},
                                  {0xFE, 6, 12, 100, 200},
                                  {0xFE, 3, 1000, 7, 8},
                                  {0x2C, 2, 0}},
                                 3);
  const EncodedMacro e = EncodeMacroBytes(sent);
  ASSERT_EQ(e.error, MacroBytesError::None);
  const MacroActions got = DecodeMacroBytes(e.bytes);
  EXPECT_EQ(got.macRpt, 3);
  EXPECT_EQ(got.num, 8);
  EXPECT_EQ(got.numCpi, 2);
  EXPECT_EQ(got.numXY, 2);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.macVal[i], sent.macVal[i]);
    EXPECT_EQ(got.macDly[i], sent.macDly[i]);
    // The states of DPI actions and moves are not part of the bytes, so only key states can be
    // compared.
    if (sent.macVal[i] < 0xFD) {
      EXPECT_EQ(got.macSta[i], sent.macSta[i]);
    }
  }
  EXPECT_EQ(got.extVal[3].x, 3);
  EXPECT_EQ(got.extVal[5].x, 100);
  EXPECT_EQ(got.extVal[5].y, 200);
  // Left and up travels as negative values; the state is not restored.
  EXPECT_EQ(static_cast<int16_t>(got.extVal[6].x), -7);
  EXPECT_EQ(static_cast<int16_t>(got.extVal[6].y), -8);
  EXPECT_EQ(got.macSta[6], 0);
}

TEST(MacroBytes, DecodingStaysInsideTheBytes) {
  // Other codes are passed over, two bytes each, and take no place: the actions decoded are
  // places 0 to num - 1, so that the macro encodes again whole.
  MacroActions a = DecodeMacroBytes(Bytes{1, 0, 8, 0, 0xF7, 0, 0x04, 0x05, 0x00, 0x00, 0x05, 0x85});
  // The run is F7 00, 04 05, 00 00, 05 85. The first and third pairs are skipped, and 0x85 is a
  // release with delay 5.
  EXPECT_EQ(a.num, 2);
  EXPECT_EQ(a.macVal[0], 0x04);
  EXPECT_EQ(a.macVal[1], 0x05);
  EXPECT_EQ(a.macSta[1], 2);
  EXPECT_EQ(EncodeMacroBytes(a).bytes, (Bytes{1, 0, 4, 0, 0x04, 0x05, 0x05, 0x85}));

  struct Case {
    const char* name;
    Bytes bytes;
    int num;
  };
  // Decoding ends at the shorter of the stated length and the bytes received. An action whose
  // extension or coordinates are incomplete is dropped whole: in the fourth row the key in front
  // of the cut extension does not count either, which leaves 0.
  const Case cases[] = {
      {"header claims more than was received", {1, 0, 200, 0, 0x04, 0x01}, 1},
      {"key cut after its code", {1, 0, 1, 0, 0x04}, 0},
      {"extension marker outside the run is not taken", {1, 0, 2, 0, 0x04, 0x01, 0xFF, 1, 2, 3}, 1},
      {"extension cut short ends the decoding", {1, 0, 5, 0, 0x04, 0x01, 0xFF, 1, 2}, 0},
      {"move cut short", {1, 0, 5, 0, 0xFE, 1, 2, 3, 4}, 0},
      {"fewer than four bytes", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeMacroBytes(c.bytes).num, c.num);
  }
}

}  // namespace
}  // namespace zorv
