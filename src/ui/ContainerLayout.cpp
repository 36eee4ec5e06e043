/*
 * Turns a parsed position file into records and sets those records as attributes on live controls.
 * Data goes from ParsePositionFile through LoadContainerLayout, which picks a record type for each
 * element and lets the record read itself, to ApplyContainerLayout, which calls Apply on each
 * record with the three sheet names. The records share one convention: posMarker holds
 * kPosNotExist until a valid "pos" has been read, and nearly everything Apply does depends on
 * that. Readers report bad input by throwing, and the nearest Load function catches and logs it,
 * so the order in which keys are read decides what survives an error.
 */
#include "ui/ContainerLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/Log.h"
#include "skin/UIManager.h"

namespace zorv {
namespace {

constexpr long long kNumberLimit = 1000000;

using json = nlohmann::json;

// A position-file number as an integer: booleans are 0 or 1, fractions are cut toward zero,
// and every value is limited to +-kNumberLimit.
int JsonToInt(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values, and one above the long long range would turn negative there. 5000000 becomes 1000000.
  if (v.is_number_unsigned())
    return static_cast<int>(std::min<unsigned long long>(v.get<unsigned long long>(), kNumberLimit));
  if (v.is_number_integer())
    return static_cast<int>(std::clamp<long long>(v.get<long long>(), -kNumberLimit, kNumberLimit));
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // NaN passes through clamp unchanged, and casting it to int is undefined, so it is answered
    // here.
    if (std::isnan(d)) return 0;
    // The clamp is done while the value is still a double, since casting an out-of-range double to
    // int is undefined. -2.7 gives -2.
    return static_cast<int>(
        std::clamp(std::trunc(d), static_cast<double>(-kNumberLimit), static_cast<double>(kNumberLimit)));
  }
  throw std::runtime_error(std::string("type must be number, but is ") + v.type_name());
}

// There is no conversion from other types: a number or null throws, and the calling Load function
// ends its reading there.
std::string JsonToText(const json& v) {
  if (!v.is_string()) throw std::runtime_error(std::string("type must be string, but is ") + v.type_name());
  return v.get<std::string>();
}

CDuiString Wide(const std::string& bytes) { return CDuiString::FromUtf8(bytes); }

// Chooses the record type from the element's "type". A missing or non-text "type" leaves the
// string empty and falls through to the option record, as does a null element, so the result is
// never null.
std::unique_ptr<CControlAttributes> MakeRecord(const json& element) {
  std::string type;
  if (element.is_object()) {
    auto it = element.find("type");
    if (it != element.end() && it->is_string()) type = it->get<std::string>();
  }
  if (type == "option") return std::make_unique<COptionAttributes>();
  if (type == "button") return std::make_unique<CButtonAttributes>();
  if (type == "optver") return std::make_unique<VerExAuttributes>();
  if (type == "slider") return std::make_unique<SliderAttributes>();
  if (type == "label") return std::make_unique<CLabelAttributes>();
  if (type == "combo") return std::make_unique<CComboAttributes>();
  return std::make_unique<COptionAttributes>();
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

void CControlAttributes::LoadPos(const json& element) {
  // Without "pos" this is no error: posMarker keeps kPosNotExist and the record counts as
  // unpositioned.
  if (!element.is_object() || !element.contains("pos")) return;
  const json& pos = element.at("pos");
  if (!pos.is_array() || pos.size() != 4)
    throw std::runtime_error("\"pos\" must be an array of four numbers");
  const int x = JsonToInt(pos[0]);
  const int y = JsonToInt(pos[1]);
  const int w = JsonToInt(pos[2]);
  const int h = JsonToInt(pos[3]);
  // Width and height become right and bottom edges: [10, 20, 30, 40] gives {10, 20, 40, 60}. With
  // both terms limited, a sum is at most 2000000 in size.
  rect = {x, y, x + w, y + h};
  // An empty marker is what makes IsPositioned true. It is cleared last, so a number that throws
  // above leaves the record unpositioned and rect unused by Apply.
  posMarker.clear();
}

// Keys are read in the order name, visibility, place. A missing "ctrlname" therefore leaves all
// the rest at its defaults, and a "visible" that is not text leaves the record without a place.
// The error ends here, so the caller goes on to the next element.
void CControlAttributes::Load(const json& element) {
  try {
    ctrlName = JsonToText(element.at("ctrlname"));
    if (element.contains("visible")) {
      visibleText = JsonToText(element.at("visible"));
    } else {
      visibleText = kVisNoChange;
    }
    LoadPos(element);
  } catch (const std::exception& e) {
    LogInfo(std::string("position file: ") + e.what());
  }
}

// Replaces the base reading instead of extending it: "visible" is not looked at, and "thumbimage"
// is required. A slider without it is logged and stays unpositioned, because LoadPos comes after
// it.
void SliderAttributes::Load(const json& element) {
  try {
    ctrlName = JsonToText(element.at("ctrlname"));
    thumbImage = JsonToText(element.at("thumbimage"));
    LoadPos(element);
  } catch (const std::exception& e) {
    LogDebug(std::string("position file: ") + e.what());
  }
}

CDuiString CControlAttributes::GetCtrlName() const { return Wide(ctrlName); }

CDuiString CControlAttributes::GetVisible() const { return Wide(visibleText); }

CDuiString CControlAttributes::GetPosText() const { return Wide(posMarker); }

// A sheet pictures the whole container, so the control's place in the container is also the area
// to cut out. A record at {10, 20, 40, 60} gives source='10,20,40,60'.
CDuiString CControlAttributes::StatePicture(const CDuiString& sheet) const {
  return CDuiString::Formatted(u"file='%s' source='%d,%d,%d,%d'", sheet, rect.left, rect.top, rect.right,
                               rect.bottom);
}

void CControlAttributes::ApplyVisibility(CControlUI* control) const {
  // kVisNoChange stands for an element without "visible"; the control then keeps the visibility it
  // has.
  if (visibleText != kVisNoChange) control->SetAttribute(u"visible", GetVisible());
}

void CControlAttributes::ApplyPos(CControlUI* control) const {
  control->SetAttribute(u"pos", RectToText(rect));
}

void CControlAttributes::ApplyStatePictures(CControlUI* control, const CDuiString& normalSheet,
                                            const CDuiString& overSheet, const CDuiString& downSheet,
                                            bool withSelected) const {
  // Without a normal sheet nothing is set, and that includes the visibility at the end.
  if (normalSheet.IsEmpty()) return;
  control->SetAttribute(u"normalimage", StatePicture(normalSheet));
  control->SetAttribute(u"hotimage", StatePicture(overSheet));
  control->SetAttribute(u"pushedimage", StatePicture(downSheet));
  if (withSelected) control->SetAttribute(u"Selectedimage", StatePicture(downSheet));
  ApplyVisibility(control);
}

// The base record is applied as an option.
bool CControlAttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet,
                               const CDuiString& overSheet, const CDuiString& downSheet) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  // The control exists but has no place to set, which still counts as applied; false is kept for a
  // control that was not found.
  if (!IsPositioned()) return true;
  ApplyPos(control);
  ApplyStatePictures(control, normalSheet, overSheet, downSheet, true);
  return true;
}

bool COptionAttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
                              const CDuiString& downSheet) const {
  return CControlAttributes::Apply(pm, normalSheet, overSheet, downSheet);
}

// Differs from an option in two ways: no selected picture is set, and a button without a place
// still gets its visibility, provided there is a normal sheet.
bool CButtonAttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
                              const CDuiString& downSheet) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  if (IsPositioned()) {
    ApplyPos(control);
    ApplyStatePictures(control, normalSheet, overSheet, downSheet, false);
  } else if (!normalSheet.IsEmpty()) {
    ApplyVisibility(control);
  }
  return true;
}

bool CComboAttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
                             const CDuiString& downSheet) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  if (!IsPositioned()) return true;
  ApplyPos(control);
  ApplyStatePictures(control, normalSheet, overSheet, downSheet, false);
  return true;
}

bool CLabelAttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet,
                             const CDuiString& /*overSheet*/, const CDuiString& /*downSheet*/) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  if (!IsPositioned()) return true;
  ApplyPos(control);
  // A label has no hovered or pressed state, so its part of the normal sheet becomes its
  // background and the other two sheets are ignored.
  if (!normalSheet.IsEmpty()) {
    control->SetAttribute(u"bkimage", StatePicture(normalSheet));
    ApplyVisibility(control);
  }
  return true;
}

// Only the place is set here; the sheets play no part for a slider.
bool SliderAttributes::Apply(CPaintManagerUI& pm, const CDuiString& /*normalSheet*/,
                             const CDuiString& /*overSheet*/, const CDuiString& /*downSheet*/) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  if (IsPositioned()) ApplyPos(control);
  return true;
}

bool VerExAuttributes::Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
                             const CDuiString& downSheet) const {
  CControlUI* control = pm.FindControl(GetCtrlName());
  if (control == nullptr) return false;
  // Only an option container holds the three children; any other control is left alone.
  if (control->GetInterface(DUI_CTR_ICONTAINER) == nullptr) {
    LogWarning("position file: " + ctrlName + " is not an option container; its record is skipped");
    return false;
  }
  if (!IsPositioned()) return true;
  ApplyPos(control);
  control->SetAttribute(u"normalimage", StatePicture(normalSheet));
  control->SetAttribute(u"hotimage", StatePicture(overSheet));
  control->SetAttribute(u"pushedimage", StatePicture(downSheet));
  control->SetAttribute(u"selectedimage", StatePicture(downSheet));
  // The three children are looked up inside this container rather than in the whole window, so
  // several option containers can use the same child names. Each child is optional.
  if (CControlUI* sw = pm.FindSubControlByName(control, u"switch")) {
    sw->SetAttribute(u"pos", u"34,9,67,15");
    const auto picture = [](const CDuiString& sheet) {
      // The area is the same in each sheet and has the size of the place set above: 255 - 222 = 33
      // wide and 53 - 47 = 6 high, as are 67 - 34 and 15 - 9.
      return CDuiString::Formatted(u"file='%s' source='222,47,255,53'", sheet);
    };
    sw->SetAttribute(u"normalimage", picture(normalSheet));
    sw->SetAttribute(u"hotimage", picture(overSheet));
    sw->SetAttribute(u"pushedimage", picture(downSheet));
    sw->SetAttribute(u"selectedimage", picture(downSheet));
  }
  if (CControlUI* value = pm.FindSubControlByName(control, u"value"))
    value->SetAttribute(u"pos", u"0,40,40,70");
  if (CControlUI* color = pm.FindSubControlByName(control, u"color"))
    color->SetAttribute(u"pos", u"0,80,40,90");
  return true;
}

// ---- layout -----------------------------------------------------------------------------------

CDuiString ContainerLayout::GetContainName() const { return Wide(containname); }
CDuiString ContainerLayout::GetBkImage() const { return Wide(bkimage); }
CDuiString ContainerLayout::GetNormalImage() const { return Wide(normalimage); }
CDuiString ContainerLayout::GetOverImage() const { return Wide(overimage); }
CDuiString ContainerLayout::GetDownImage() const { return Wide(downimage); }

// One try block covers the whole file, so the first bad key ends the reading and the fields and
// records already stored stay. A file without "overimage", for example, keeps its container name,
// size, background and normal sheet but gets no records. Records are appended, which is why the
// layout has to start out empty.
void LoadContainerLayout(ContainerLayout& layout, const json& document) {
  try {
    const json& info = document.at("Containerinfo");
    layout.containname = JsonToText(info.at("containname"));
    layout.width = JsonToInt(info.at("width"));
    layout.height = JsonToInt(info.at("height"));
    layout.bkimage = JsonToText(info.at("bkimage"));
    // Has to follow the read directly: if "bkimage" throws, the flag stays false and
    // ApplyContainerLayout leaves the background alone.
    layout.bkimageRead = true;
    layout.normalimage = JsonToText(info.at("normalimage"));
    layout.overimage = JsonToText(info.at("overimage"));
    layout.downimage = JsonToText(info.at("downimage"));
    const json& list = document.at("Controlinfo");
    if (!list.is_array() && !list.is_object()) {
      throw std::runtime_error(std::string("\"Controlinfo\" must be an array, but is ") + list.type_name());
    }
    for (const json& element : list) {
      // An element of another type, such as a number, ends the list here. A null passes and
      // becomes an option record whose Load logs an error and leaves its name empty.
      if (!element.is_object() && !element.is_null()) {
        throw std::runtime_error(std::string("a \"Controlinfo\" element must be an object, but is ") +
                                 element.type_name());
      }
      std::unique_ptr<CControlAttributes> record = MakeRecord(element);
      record->Load(element);
      // The record is kept even when its Load stopped early, since Load does not pass the error
      // on.
      layout.records.push_back(std::move(record));
    }
  } catch (const std::exception& e) {
    LogDebug(std::string("position file: ") + e.what());
  }
}

json ParsePositionFile(const std::string& bytes) {
  // With exceptions turned off, a syntax error comes back as a discarded value. The null document
  // returned for it makes LoadContainerLayout stop at its first key, so the layout stays empty.
  json document = json::parse(bytes, nullptr, false);
  if (document.is_discarded()) {
    LogDebug("position file: not valid JSON");
    return json();
  }
  return document;
}

bool ApplyContainerLayout(const ContainerLayout& layout, CPaintManagerUI& pm, bool keepShown) {
  // The container is looked up before anything is changed, so a false result means that no control
  // was touched.
  CControlUI* container = pm.FindControl(layout.GetContainName());
  if (container == nullptr) {
    LogDebug("position file: no control named " + layout.GetContainName().ToUtf8() + " holds the layout");
    return false;
  }
  if (layout.bkimageRead) container->SetAttribute(u"bkimage", layout.GetBkImage());
  const CDuiString normal = layout.GetNormalImage();
  const CDuiString over = layout.GetOverImage();
  const CDuiString down = layout.GetDownImage();
  for (const auto& record : layout.records) {
    CControlUI* control = keepShown ? pm.FindControl(record->GetCtrlName()) : nullptr;
    // Taken before Apply, which may set "visible" from the record; the line after Apply puts the
    // earlier state back if it changed. Without keepShown, control is null and both steps drop
    // out.
    const bool shown = control != nullptr && control->IsVisible();
    // The result is not used: a control missing from this window does not keep the later records
    // from being applied.
    record->Apply(pm, normal, over, down);
    if (control != nullptr && control->IsVisible() != shown) control->SetVisible(shown);
  }
  return true;
}

// Names are neither filtered nor made unique, so a record whose "ctrlname" could not be read gives
// an empty entry.
std::vector<CDuiString> CollectControlNames(const ContainerLayout& layout) {
  std::vector<CDuiString> names;
  names.reserve(layout.records.size());
  for (const auto& record : layout.records) names.push_back(record->GetCtrlName());
  return names;
}

CDuiString RectToText(const RECT& rc) {
  return CDuiString::Formatted(u"%d,%d,%d,%d", rc.left, rc.top, rc.right, rc.bottom);
}

}  // namespace zorv
