/*
 * Turns skin XML into a tree of controls, and can later restyle such a tree from another skin.
 * LoadSkinXml gives a SkinNode tree; Builder walks it recursively, makes a control per element,
 * adds it to its parent and then sets its attributes, reading includes along the way.
 * CSkinTemplate keeps a read tree for repeated builds, while ApplySkinLook walks a skin beside
 * existing controls through LookWalker. Fonts and defaults must reach the manager before the
 * controls that use them, so those of a Window root are taken before its controls are built.
 */
#include "skin/UIDlgBuilder.h"

#include <QFile>
#include <QXmlStreamReader>
#include <vector>

#include "platform/Log.h"
#include "skin/SkinPrivate.h"
#include "skin/UIColorPalette.h"
#include "skin/UICommonControls.h"
#include "skin/UIContainer.h"
#include "skin/UIList.h"
#include "skin/UITreeView.h"

namespace zorv {
namespace {

constexpr int kMaxDepth = 256;  // nesting of controls
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxIncludeCount = 1000;

// BuildSkin calls this for the root element. BuildIncluded takes just fonts and defaults, so an
// included window cannot resize or retitle the window it is put into. Names not listed here are
// passed over silently.
void ApplyWindowAttributes(const detail::SkinNode& window, CPaintManagerUI& pm) {
  for (const auto& [name, value] : window.attrs) {
    if (name.CompareNoCase(u"size") == 0) {
      const SIZE s = attr::ParseSize(value);
      pm.SetInitSize(s.cx, s.cy);
    } else if (name.CompareNoCase(u"caption") == 0) {
      pm.SetCaptionRect(attr::ParseRect(value));
    } else if (name.CompareNoCase(u"title") == 0) {
      pm.SetTitleKey(value);
    } else if (name.CompareNoCase(u"mininfo") == 0) {
      const SIZE s = attr::ParseSize(value);
      pm.SetMinInfo(s.cx, s.cy);
    } else if (name.CompareNoCase(u"maxinfo") == 0) {
      const SIZE s = attr::ParseSize(value);
      pm.SetMaxInfo(s.cx, s.cy);
    } else if (name.CompareNoCase(u"defaultfontcolor") == 0) {
      pm.SetDefaultFontColor(attr::ParseColor(value));
    } else if (name.CompareNoCase(u"disabledfontcolor") == 0) {
      pm.SetDefaultDisabledColor(attr::ParseColor(value));
    } else if (name.CompareNoCase(u"selectedcolor") == 0) {
      pm.SetDefaultSelectedBkColor(attr::ParseColor(value));
    }
  }
}

// A font with an id from 0 to kMaxFontId is registered under it. Without a usable id it can still
// serve as the default font, and is dropped when not marked as such: size 14 with neither id nor
// default changes nothing.
void ApplyFont(const detail::SkinNode& font, CPaintManagerUI& pm) {
  const int id = font.HasAttr(u"id") ? attr::ParseInt(font.Attr(u"id")) : -1;
  const CDuiString name = font.Attr(u"name");
  const int size = font.HasAttr(u"size") ? attr::ParseInt(font.Attr(u"size")) : 12;
  const bool bold = attr::ParseBool(font.Attr(u"bold"));
  const bool underline = attr::ParseBool(font.Attr(u"underline"));
  const bool italic = attr::ParseBool(font.Attr(u"italic"));
  const bool isDefault = attr::ParseBool(font.Attr(u"default"));
  if (id >= 0 && id <= CPaintManagerUI::kMaxFontId) {
    pm.AddFont(id, name, size, bold, underline, italic, isDefault);
  } else if (isDefault) {
    pm.SetDefaultFont(name, size, bold, underline, italic);
  }
}

// Elements that make no control. ParseList has to pass over them, or a Font or Image would be
// offered to MakeControl as a control tag.
bool IsResourceTag(const detail::SkinNode& n) {
  return n.Is(u"Font") || n.Is(u"Default") || n.Is(u"Image") || n.Is(u"Style");
}

// State of one build. The two counters stop includes that name themselves or each other:
// includeDepth falls again on the way out, includeCount just grows. callback and manager may be
// null.
struct Builder {
  IDialogBuilderCallback* callback;
  CPaintManagerUI* manager;
  CDuiString& error;
  int includeDepth = 0;
  int includeCount = 0;

  // Built-in classes come first, so a callback can add tags but not replace a built-in one. The
  // caller owns the result.
  CControlUI* MakeControl(const CDuiString& tag) {
    CControlUI* c = CDialogBuilder::CreateControlByClass(tag);
    if (c == nullptr && callback != nullptr) c = callback->CreateControl(tag);
    return c;
  }

  // Parses the control elements among `nodes` into `parent`; returns the first control made.
  CControlUI* ParseList(const std::vector<detail::SkinNode>& nodes, CControlUI* parent) {
    CControlUI* first = nullptr;
    for (const detail::SkinNode& n : nodes) {
      CControlUI* made = nullptr;
      if (IsResourceTag(n)) continue;
      if (n.Is(u"Include")) {
        made = ParseInclude(n, parent);
      } else {
        made = ParseControl(n, parent);
      }
      if (first == nullptr) first = made;
      // Without a parent nothing holds a second control, so it is deleted here. With a parent the
      // controls already belong to it and must not be deleted.
      if (made != nullptr && parent == nullptr && first != made) {
        LogWarning("skin: more than one top-level control; the extra one is dropped");
        delete made;
      }
    }
    return first;
  }

  // Reads and builds the file count times, once when no count is given; a count of 0 builds
  // nothing. Each round loads the file afresh, and a failed read ends the loop with the first
  // control built before it.
  CControlUI* ParseInclude(const detail::SkinNode& n, CControlUI* parent) {
    const CDuiString source = n.Attr(u"source");
    int count = n.HasAttr(u"count") ? attr::ParseInt(n.Attr(u"count")) : 1;
    count = std::clamp(count, 0, 100);
    // The whole count is weighed before the first read: with 950 includes done, a count of 50 just
    // fits the 1000, while 51 is refused entirely. The clamp above keeps the sum small.
    if (includeDepth >= kMaxIncludeDepth || includeCount + count > kMaxIncludeCount) {
      LogWarning("skin: includes nest too deeply or too often: " + source.ToUtf8());
      return nullptr;
    }
    // A part built after the window's first paint: read now (a file that cannot be read is
    // found with the rest of the skin), built by the manager when the window asks for it.
    const bool later = attr::ParseBool(n.Attr(u"later")) && count == 1 && manager != nullptr && parent != nullptr &&
                       parent->GetInterface(DUI_CTR_ICONTAINER) != nullptr;
    CControlUI* first = nullptr;
    for (int i = 0; i < count; ++i) {
      detail::SkinNode root;
      CDuiString err;
      if (!detail::LoadSkinXml(source, root, err)) {
        LogWarning("skin: " + err.ToUtf8());
        return first;
      }
      ++includeCount;
      if (later) {
        // Moving root out is possible because later implies a count of 1, so no second round needs
        // it. No control exists yet, hence the null result.
        manager->AddLaterPart(parent, std::move(root), callback);
        return nullptr;
      }
      CControlUI* made = BuildIncluded(root, parent);
      if (first == nullptr) first = made;
    }
    return first;
  }

  // The controls of an included file's root element into `parent`.
  CControlUI* BuildIncluded(const detail::SkinNode& root, CControlUI* parent) {
    ++includeDepth;
    CControlUI* made = nullptr;
    if (root.Is(u"Window")) {
      if (manager != nullptr) {
        // Fonts and defaults get a pass of their own, so that a default written below a control in
        // the same file still applies to it.
        for (const detail::SkinNode& c : root.children) {
          if (c.Is(u"Font")) ApplyFont(c, *manager);
          if (c.Is(u"Default")) manager->AddDefaultAttributeList(c.Attr(u"name"), c.Attr(u"value"));
        }
      }
      made = ParseList(root.children, parent);
    } else {
      made = ParseControl(root, parent);
    }
    --includeDepth;
    return made;
  }

  // The order matters. Children come first, so that an attribute such as a combo's selectedid
  // finds its rows; joining the parent comes before the attributes, so that a row's selected
  // attribute finds its owner and index.
  CControlUI* ParseControl(const detail::SkinNode& n, CControlUI* parent) {
    CControlUI* control = MakeControl(n.name);
    if (control == nullptr) {
      LogWarning("skin: unknown control tag " + n.name.ToUtf8());
      return nullptr;
    }
    if (!n.children.empty()) ParseList(n.children, control);
    if (parent != nullptr) {
      auto* container = static_cast<IContainerUI*>(parent->GetInterface(DUI_CTR_ICONTAINER));
      if (container == nullptr || !container->Add(control)) {
        LogWarning("skin: " + n.name.ToUtf8() + " cannot hold children; " + n.name.ToUtf8() + " dropped");
        delete control;
        return nullptr;
      }
    }
    // Class defaults go on before the element's own attributes, so that the latter win where both
    // name the same one.
    if (manager != nullptr) {
      const CDuiString defaults = manager->GetDefaultAttributeList(n.name);
      if (!defaults.IsEmpty()) control->ApplyAttributeList(defaults);
    }
    for (const auto& [name, value] : n.attrs) control->SetAttribute(name, value);
    return control;
  }
};

}  // namespace

namespace detail {

void BuildSkinPart(const SkinNode& root, IDialogBuilderCallback* callback, CPaintManagerUI& manager,
                   CControlUI* holder) {
  CDuiString error;
  Builder builder{callback, &manager, error};
  builder.BuildIncluded(root, holder);
}

}  // namespace detail

CControlUI* CDialogBuilder::CreateControlByClass(const CDuiString& className) {
  const auto is = [&](const char16_t* n) { return className.CompareNoCase(n) == 0; };
  if (is(u"Control")) return new CControlUI;
  if (is(u"Container")) return new CContainerUI;
  if (is(u"VerticalLayout")) return new CVerticalLayoutUI;
  if (is(u"HorizontalLayout")) return new CHorizontalLayoutUI;
  if (is(u"TabLayout")) return new CTabLayoutUI;
  if (is(u"AnimationTabLayout")) return new CAnimationTabLayoutUI;
  if (is(u"Label")) return new CLabelUI;
  if (is(u"Text")) return new CTextUI;
  if (is(u"Button")) return new CButtonUI;
  if (is(u"Option")) return new COptionUI;
  if (is(u"CheckBox")) return new CCheckBoxUI;
  if (is(u"Edit")) return new CEditUI;
  if (is(u"Progress")) return new CProgressUI;
  if (is(u"Slider")) return new CSliderUI;
  if (is(u"Combo")) return new CComboUI;
  if (is(u"List")) return new CListUI;
  if (is(u"ListLabelElement") || is(u"ListElement")) return new CListLabelElementUI;
  if (is(u"ListContainerElement")) return new CListContainerElementUI;
  if (is(u"TreeView")) return new CTreeViewUI;
  if (is(u"TreeNode")) return new CTreeNodeUI;
  if (is(u"GifAnim")) return new CGifAnimUI;
  if (is(u"ColorPalette")) return new CColorPaletteUI;
  return nullptr;
}

namespace {

// The controls of a read skin (see CDialogBuilder::Create).
CControlUI* BuildSkin(const detail::SkinNode& root, const CDuiString& xml, IDialogBuilderCallback* callback,
                      CPaintManagerUI* manager, CControlUI* parent, CDuiString& m_error) {
  // root is const, so a template can be built from repeatedly; a Window root hands its attributes,
  // fonts and defaults to the manager on every build.
  Builder builder{callback, manager, m_error};
  CControlUI* result = nullptr;
  if (root.Is(u"Window")) {
    if (manager != nullptr) {
      ApplyWindowAttributes(root, *manager);
      for (const detail::SkinNode& c : root.children) {
        if (c.Is(u"Font")) ApplyFont(c, *manager);
        if (c.Is(u"Default")) manager->AddDefaultAttributeList(c.Attr(u"name"), c.Attr(u"value"));
      }
    }
    result = builder.ParseList(root.children, parent);
  } else if (root.Is(u"Include")) {
    result = builder.ParseInclude(root, parent);
  } else {
    result = builder.ParseControl(root, parent);
  }
  // A skin that was read well but made no control still gives GetLastError a reason.
  if (result == nullptr && m_error.IsEmpty()) m_error = u"skin has no control: " + xml;
  return result;
}

}  // namespace

CControlUI* CDialogBuilder::Create(const CDuiString& xml, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  m_error.Empty();
  detail::SkinNode root;
  if (!detail::LoadSkinXml(xml, root, m_error)) {
    LogWarning("skin: " + m_error.ToUtf8());
    return nullptr;
  }
  return BuildSkin(root, xml, callback, manager, parent, m_error);
}

CSkinTemplate::CSkinTemplate(CDuiString file) : m_file(std::move(file)) {}

// Defined here because the header just declares SkinNode, and unique_ptr needs the complete type
// to delete it.
CSkinTemplate::~CSkinTemplate() = default;

CControlUI* CSkinTemplate::Create(CPaintManagerUI* manager, IDialogBuilderCallback* callback) {
  m_error.Empty();
  const CDuiString& under = CPaintManagerUI::GetResourcePath();
  // Read when there is no tree yet or the resource path differs from the one it was read under.
  // Included files are not part of the tree: ParseInclude loads them on each build, and m_reads
  // does not count them.
  if (m_root == nullptr || m_readUnder != under) {
    auto root = std::make_unique<detail::SkinNode>();
    ++m_reads;
    if (!detail::LoadSkinXml(m_file, *root, m_error)) {
      LogWarning("skin: " + m_error.ToUtf8());
      m_root.reset();
      return nullptr;
    }
    m_root = std::move(root);
    m_readUnder = under;
  }
  return BuildSkin(*m_root, m_file, callback, manager, nullptr, m_error);
}

namespace {

// A control's look: its colours and pictures (the skin sets differ in these only).
bool IsLookAttribute(const CDuiString& name) {
  // Lower-cased so that the ending matches in any case: itemHotBkColor and BkImage pass,
  // textpadding and font do not.
  CDuiString lower = name;
  lower.MakeLower();
  return lower.str().ends_with(u"color") || lower.str().ends_with(u"image");
}

// Walks a skin beside the controls built from it. A named element is the control of that
// name inside the control of its nearest named ancestor element (so that two pages may use
// the same names); the first control element is `root` when one is given, and names are then
// looked for inside it only.
struct LookWalker {
  CPaintManagerUI& manager;
  // Used up by the first control element, whatever its name; from then on it is null and names
  // decide.
  CControlUI* root;
  int applied = 0;
  int includeDepth = 0;
  int includeCount = 0;

  void TakeWindow(const detail::SkinNode& window) {
    for (const detail::SkinNode& c : window.children) {
      if (c.Is(u"Default")) manager.AddDefaultAttributeList(c.Attr(u"name"), c.Attr(u"value"));
    }
  }

  void Walk(const detail::SkinNode& n, CControlUI* scope, int depth) {
    if (depth > kMaxDepth || IsResourceTag(n)) return;
    if (n.Is(u"Window")) {
      TakeWindow(n);
      for (const detail::SkinNode& c : n.children) Walk(c, scope, depth + 1);
      return;
    }
    if (n.Is(u"Include")) {
      // The same limits as in Builder, but an Include is walked once whatever its count says.
      if (includeDepth >= kMaxIncludeDepth || includeCount >= kMaxIncludeCount) return;
      detail::SkinNode included;
      CDuiString error;
      if (!detail::LoadSkinXml(n.Attr(u"source"), included, error)) {
        LogWarning("skin: " + error.ToUtf8());
        return;
      }
      ++includeDepth;
      ++includeCount;
      Walk(included, scope, depth + 1);
      --includeDepth;
      return;
    }
    CControlUI* control = nullptr;
    if (root != nullptr) {
      control = root;
      root = nullptr;
    } else if (n.HasAttr(u"name")) {
      // An element with no name, or with one that is not found, is left as it is; its children are
      // still walked, in the outer scope.
      control = manager.FindSubControlByName(scope, n.Attr(u"name"));
    }
    if (control != nullptr) {
      // Defaults before the element's own values, as in ParseControl, both filtered so that texts
      // and places stay.
      control->ApplyAttributeList(manager.GetDefaultAttributeList(n.name), IsLookAttribute);
      for (const auto& [name, value] : n.attrs) {
        if (IsLookAttribute(name)) control->SetAttribute(name, value);
      }
      ++applied;
    }
    for (const detail::SkinNode& c : n.children) Walk(c, control != nullptr ? control : scope, depth + 1);
  }
};

}  // namespace

int CDialogBuilder::ApplySkinLook(const CDuiString& xml, CPaintManagerUI& manager, CControlUI* root) {
  detail::SkinNode skin;
  CDuiString error;
  if (!detail::LoadSkinXml(xml, skin, error)) {
    LogWarning("skin: " + error.ToUtf8());
    return 0;
  }
  // With a root just one row is being restyled, so the window's own default colours are left
  // alone.
  if (skin.Is(u"Window") && root == nullptr) {
    for (const auto& [name, value] : skin.attrs) {
      if (name.CompareNoCase(u"defaultfontcolor") == 0) manager.SetDefaultFontColor(attr::ParseColor(value));
      if (name.CompareNoCase(u"disabledfontcolor") == 0)
        manager.SetDefaultDisabledColor(attr::ParseColor(value));
      if (name.CompareNoCase(u"selectedcolor") == 0)
        manager.SetDefaultSelectedBkColor(attr::ParseColor(value));
    }
  }
  LookWalker walker{manager, root};
  // A template's controls are looked for inside its row only.
  walker.Walk(skin, root, 0);
  return walker.applied;
}

}  // namespace zorv
