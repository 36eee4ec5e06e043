#pragma once

// Reads skin files (XML): a <Window> element with the window's attributes, its fonts
// (<Font id= name= size= bold= underline= italic= default=>), default attributes by control
// class (<Default name= value=>) and included files (<Include source=>; with later="true" the
// file is read with the skin and its controls are built when the window asks for them, see
// CPaintManagerUI::BuildLaterParts), then one element
// per control: its tag names the control class (Label, Button, Option, CheckBox, Edit,
// Slider, Progress, Combo, List, ListLabelElement, ListContainerElement, TreeView,
// TreeNode, VerticalLayout, HorizontalLayout, Container, TabLayout, AnimationTabLayout,
// GifAnim, ColorPalette, Text, Control), its attributes are the control's attributes and its
// child elements are its children. Tags and attribute names are compared ignoring case.
// Tags the skin library does not know go to the window's control factory.

#include "skin/DuiString.h"
#include "skin/UIControl.h"
#include "skin/UIManager.h"

#include <memory>

namespace zorv {

namespace detail {
struct SkinNode;
}  // namespace detail

class CDialogBuilder {
 public:
  // Builds the controls of a skin file (relative to the resource path) or of skin XML text
  // (starting with "<"). With a manager, <Window> attributes, fonts and defaults go to it.
  // The controls are not attached: the caller adds the result to a container or attaches it
  // to a manager. Returns null when the skin cannot be read (GetLastError tells why).
  CControlUI* Create(const CDuiString& xml, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  const CDuiString& GetLastError() const { return m_error; }

  // A skin of another set takes over the look of controls built from a skin of the same
  // shape: the window's default colours and the default attribute lists, then the colours
  // and pictures of each control element (its class's defaults first, as when it was built),
  // following included files. Texts, states, places and shown parts stay as the running
  // program has them. A named element is the control of that name inside the control of its
  // nearest named ancestor element; with a root, the skin's first control element is that
  // control (a row made from a template). Returns how many controls took the look.
  static int ApplySkinLook(const CDuiString& xml, CPaintManagerUI& manager, CControlUI* root = nullptr);

  // A control of a built-in class by tag name (ignoring case), or null.
  static CControlUI* CreateControlByClass(const CDuiString& className);

 private:
  CDuiString m_error;
};

// A skin file built many times over (the rows of a list): read once, built from what was
// read; read again only when the skin set in use changes (the resource path moves).
class CSkinTemplate {
 public:
  explicit CSkinTemplate(CDuiString file);
  ~CSkinTemplate();
  CSkinTemplate(const CSkinTemplate&) = delete;
  CSkinTemplate& operator=(const CSkinTemplate&) = delete;

  // A new control tree, not attached (see CDialogBuilder::Create); null when the file cannot
  // be read (GetLastError tells why).
  CControlUI* Create(CPaintManagerUI* manager, IDialogBuilderCallback* callback = nullptr);
  const CDuiString& GetLastError() const { return m_error; }
  // How often the file was read.
  int Reads() const { return m_reads; }

 private:
  CDuiString m_file;
  CDuiString m_readUnder;  // the resource path the file was read under
  std::unique_ptr<detail::SkinNode> m_root;
  CDuiString m_error;
  int m_reads = 0;
};

}  // namespace zorv
