// Keyboard and mouse input reports through the report decoder: a run of reports (split at
// each 0xA5 0x5A pair), each decoded as a keyboard report and as a mouse report of the
// sample mouse. The event queue never holds more than its limit.
#include "FuzzSupport.h"
#include "device/DeviceReportDecoder.h"
#include "deviceconfig/ModelCapabilities.h"

using namespace zorv;

namespace {

class Keyboard : public KeyboardReportTarget {
 public:
  MatrixKeyCodes MatrixKeys() override {
    MatrixKeyCodes keys{};
    for (int i = 0; i < kMatrixKeys; ++i) keys[static_cast<size_t>(i)] = {i * 2 % 330, (i * 7 + 300) % 330};
    return keys;
  }
  std::optional<KeyCodePair> KnobKey(bool up) override { return KeyCodePair{up ? 306 : 319, up ? 312 : 325}; }
  void DeviceWasReset(bool) override {}
  bool DeviceSlotAndMode(int slot, int mode) override { return slot != mode; }
};

class Mouse : public MouseButtonModel {
 public:
  std::optional<int> KeyFunctionType(int keyNumber) override {
    if (keyNumber < 1 || keyNumber > 16) return std::nullopt;
    return keyNumber % 5;
  }
  int DpiStageCount() override { return 6; }
  bool DpiStageEnabled(int stage) override { return stage % 2 == 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path mouseFolder =
      std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "MouseVesk" / "MouseA";
  DeviceEventQueue queue;
  DeviceFeatureMaps maps;
  maps.SetReader(ReadDeviceEventMaps);
  maps.Load(mouseFolder);
  bool wireless = size > 0 && (data[0] & 1);
  DeviceReportDecoder decoder(queue, maps, [&] { return wireless; });
  Keyboard keyboard;
  Mouse mouse;
  decoder.SetKeyboard(&keyboard);
  decoder.SetMouse(&mouse);
  decoder.ResetSource(0);
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i + 1 < size && !(data[i] == 0xA5 && data[i + 1] == 0x5A)) continue;
    if (i + 1 >= size && i != size) continue;
    const std::span<const uint8_t> report(data + start, std::min(i, size) - start);
    decoder.DecodeKeyboardReport(report, 0, report.size() % 3 == 0 ? kWirelessSource : 0);
    decoder.DecodeMouseReport(report, 1, mouseFolder);
    if (queue.Size() > DeviceEventQueue::kLimit) fuzz::Fail("the event queue grew past its limit");
    start = i + 2;
    i += 1;
  }
  return 0;
}
