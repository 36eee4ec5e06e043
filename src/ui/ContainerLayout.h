#pragma once

// The layout engine: position files place the controls of one container of a page and give
// them state pictures cut out of three whole-container sheets (normal, hovered, pressed).
//
// A position file is JSON:
//   {"Containerinfo": {"containname", "width", "height", "bkimage", "normalimage",
//                      "overimage", "downimage"},
//    "Controlinfo": [{"type", "ctrlname", "visible", "pos": [x, y, w, h], "thumbimage"}, ...]}
// LoadContainerLayout reads it into a ContainerLayout (one record per element), and
// ApplyContainerLayout sets the records' attributes on the live controls of a window.
// Reading never fails outward: what could be read stays, errors are logged.
//
// Texts of position files are taken as the bytes stand (UTF-8 here); numbers are read as
// integers (a boolean reads as 0 or 1, a fraction is cut toward zero) and limited to
// -1000000..1000000, so that a position x + w can never overflow.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "skin/DuiString.h"
#include "skin/UIDefs.h"

namespace zorv {

class CPaintManagerUI;
class CControlUI;

inline constexpr const char* kVisNoChange = "VisNoChange";
inline constexpr const char* kPosNotExist = "PosNotExist";

// One control of a position file.
class CControlAttributes {
 public:
  CControlAttributes() = default;
  virtual ~CControlAttributes() = default;
  CControlAttributes(const CControlAttributes&) = delete;
  CControlAttributes& operator=(const CControlAttributes&) = delete;

  // Fills the record from one element; stops at the first bad key (logged), keeping what
  // was read.
  virtual void Load(const nlohmann::json& element);
  virtual CDuiString GetCtrlName() const;
  virtual RECT GetPos() const { return rect; }
  virtual CDuiString GetVisible() const;
  // Sets the record's attributes on its control; false when the control is not there.
  virtual bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
                     const CDuiString& downSheet) const;
  CDuiString GetPosText() const;

  std::string ctrlName;
  RECT rect;
  std::string visibleText = kVisNoChange;
  std::string posMarker = kPosNotExist;

 protected:
  bool IsPositioned() const { return posMarker != kPosNotExist; }
  // "file='<sheet>' source='l,t,r,b'" with the record's own rectangle.
  CDuiString StatePicture(const CDuiString& sheet) const;
  void ApplyVisibility(CControlUI* control) const;
  void ApplyPos(CControlUI* control) const;
  // With a normal sheet: "normalimage", "hotimage" and "pushedimage" from the three sheets
  // (and "Selectedimage" from the down sheet), then the visibility.
  void ApplyStatePictures(CControlUI* control, const CDuiString& normalSheet, const CDuiString& overSheet,
                          const CDuiString& downSheet, bool withSelected) const;
  // Reads "pos" when present; stops the element with an error when it is malformed.
  void LoadPos(const nlohmann::json& element);
};

// "option" and every unknown type.
class COptionAttributes : public CControlAttributes {
 public:
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
};

class CButtonAttributes : public CControlAttributes {
 public:
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
};

class CComboAttributes : public CControlAttributes {
 public:
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
};

class CLabelAttributes : public CControlAttributes {
 public:
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
};

class SliderAttributes : public CControlAttributes {
 public:
  SliderAttributes() { visibleText.clear(); }
  void Load(const nlohmann::json& element) override;
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
  std::string thumbImage;
};

// "optver": an option container (CVerticalLayoutExUI) with the children "switch", "value" and
// "color" placed inside it.
class VerExAuttributes : public CControlAttributes {
 public:
  bool Apply(CPaintManagerUI& pm, const CDuiString& normalSheet, const CDuiString& overSheet,
             const CDuiString& downSheet) const override;
};

struct ContainerLayout {
  std::string containname;
  int width = 0;
  int height = 0;
  std::string bkimage;
  std::string normalimage;
  std::string overimage;
  std::string downimage;
  // Set once "bkimage" was read: a file that stops before it leaves the container's
  // background as the skin has it.
  bool bkimageRead = false;
  std::vector<std::unique_ptr<CControlAttributes>> records;

  CDuiString GetContainName() const;
  CDuiString GetBkImage() const;
  CDuiString GetNormalImage() const;
  CDuiString GetOverImage() const;
  CDuiString GetDownImage() const;
};

// Reads a parsed position file into an empty layout.
void LoadContainerLayout(ContainerLayout& layout, const nlohmann::json& document);
// Parses position-file bytes; a malformed file gives a null document (the error logged).
nlohmann::json ParsePositionFile(const std::string& bytes);
// Applies the container picture and every record; false when the container is not there.
// With keepShown, the controls keep whether they are shown (a layout taken again for another
// skin set's places and pictures).
bool ApplyContainerLayout(const ContainerLayout& layout, CPaintManagerUI& pm, bool keepShown = false);
// GetCtrlName of every record, in record order.
std::vector<CDuiString> CollectControlNames(const ContainerLayout& layout);
// "%d,%d,%d,%d" of left, top, right, bottom: a control's "pos" attribute.
CDuiString RectToText(const RECT& rc);

}  // namespace zorv
