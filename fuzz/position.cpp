// Layout position files (Home.json and the pages' position files): parsed and read into a
// container layout. Every number is within the limits that keep x + w from overflowing, and
// the layout written back as a position file reads back to the same layout.
#include "FuzzSupport.h"
#include "ui/ContainerLayout.h"

using namespace zorv;

namespace {

// A left edge and a width both at this limit add up to 2000000, far inside the range of a 32-bit
// coordinate.
constexpr long kLimit = 1000000;

// The casts run in order and the first match wins, so a record class that derives from another one
// tested here must be tested before it. A record that no cast matches is written as "option".
const char* TypeOf(const CControlAttributes& record) {
  if (dynamic_cast<const CButtonAttributes*>(&record)) return "button";
  if (dynamic_cast<const CComboAttributes*>(&record)) return "combo";
  if (dynamic_cast<const CLabelAttributes*>(&record)) return "label";
  if (dynamic_cast<const SliderAttributes*>(&record)) return "slider";
  if (dynamic_cast<const VerExAuttributes*>(&record)) return "optver";
  return "option";
}

nlohmann::json Write(const ContainerLayout& layout) {
  nlohmann::json info = {{"containname", layout.containname}, {"width", layout.width}, {"height", layout.height}};
  // The image keys go out only when the layout had read them; otherwise the reload could set
  // bkimageRead and Same would see a difference.
  if (layout.bkimageRead) {
    info["bkimage"] = layout.bkimage;
    info["normalimage"] = layout.normalimage;
    info["overimage"] = layout.overimage;
    info["downimage"] = layout.downimage;
  }
  nlohmann::json controls = nlohmann::json::array();
  for (const auto& record : layout.records) {
    nlohmann::json element = {{"type", TypeOf(*record)}, {"ctrlname", record->ctrlName}};
    if (const auto* slider = dynamic_cast<const SliderAttributes*>(record.get())) {
      element["thumbimage"] = slider->thumbImage;
    } else {
      element["visible"] = record->visibleText;
    }
    // A record without a position gets no "pos" key, so that the reload finds none either. The
    // file holds width and height, not the far edges: a rect of 10, 20, 110, 50 is written as [10,
    // 20, 100, 30].
    if (record->posMarker != kPosNotExist) {
      const RECT& r = record->rect;
      element["pos"] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    controls.push_back(std::move(element));
  }
  return {{"Containerinfo", info}, {"Controlinfo", controls}};
}

// Compares what the records hold, not their pointers, since each layout has its own. The record
// counts must match before the loop, which indexes both lists with one counter.
bool Same(const ContainerLayout& a, const ContainerLayout& b) {
  if (a.containname != b.containname || a.width != b.width || a.height != b.height || a.bkimage != b.bkimage ||
      a.normalimage != b.normalimage || a.overimage != b.overimage || a.downimage != b.downimage ||
      a.bkimageRead != b.bkimageRead || a.records.size() != b.records.size())
    return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    const CControlAttributes& x = *a.records[i];
    const CControlAttributes& y = *b.records[i];
    // One side becomes a std::string so that the type names compare by their characters, not by
    // address.
    if (std::string(TypeOf(x)) != TypeOf(y) || x.ctrlName != y.ctrlName || x.visibleText != y.visibleText ||
        x.posMarker != y.posMarker || x.rect.left != y.rect.left || x.rect.top != y.rect.top ||
        x.rect.right != y.rect.right || x.rect.bottom != y.rect.bottom)
      return false;
    const auto* sx = dynamic_cast<const SliderAttributes*>(&x);
    const auto* sy = dynamic_cast<const SliderAttributes*>(&y);
    if (sx && sy && sx->thumbImage != sy->thumbImage) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json document = ParsePositionFile(std::string(fuzz::Text(data, size)));
  // Text that gives no document ends the run quietly; only a document that was accepted has to
  // keep the rules below.
  if (document.is_null()) return 0;
  ContainerLayout layout;
  LoadContainerLayout(layout, document);
  if (std::abs(layout.width) > kLimit || std::abs(layout.height) > kLimit) fuzz::Fail("a container size out of range");
  for (const auto& record : layout.records) {
    // This comes before every use of the record, as Write and Same dereference each one unchecked.
    if (!record) fuzz::Fail("a null control record");
    const RECT& r = record->rect;
    if (record->posMarker != kPosNotExist &&
        (std::abs(r.left) > kLimit || std::abs(r.top) > kLimit || std::abs(r.right - r.left) > kLimit ||
         std::abs(r.bottom - r.top) > kLimit))
      fuzz::Fail("a position out of range: " + record->GetPosText().ToUtf8());
    // The results are dropped: the calls are made so that a crash inside them shows up.
    record->GetCtrlName();
    record->GetVisible();
  }
  ContainerLayout again;
  // The comparison is between two loaded layouts, not with the input text, so whatever the first
  // load ignored or adjusted does not count as a change.
  LoadContainerLayout(again, ParsePositionFile(Write(layout).dump()));
  if (!Same(layout, again)) fuzz::Fail("a layout changed on its way through its file: " + Write(layout).dump().substr(0, 300));
  return 0;
}
