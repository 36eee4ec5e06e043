// Skin XML: the element tree of a fuzzed window file, and the picture descriptions its
// attributes carry. The tree written back as XML reads back to the same tree; a picture's
// rectangles stay within the limits the drawing code's arithmetic relies on.
#include <set>

#include "FuzzSupport.h"
#include "skin/SkinPrivate.h"

using namespace zorv;
using namespace zorv::detail;

namespace {

constexpr int kRectLimit = 100000;

void CheckDrawInfo(const CDuiString& text) {
  const DrawInfo info = ParseDrawInfo(text);
  for (const RECT& r : {info.source, info.dest, info.corner}) {
    for (const int v : {r.left, r.top, r.right, r.bottom})
      if (v < -kRectLimit || v > kRectLimit) fuzz::Fail("a picture rectangle value of " + std::to_string(v));
  }
  if (info.fade < 0 || info.fade > 255) fuzz::Fail("a fade of " + std::to_string(info.fade));
}

void Visit(const SkinNode& node, int depth) {
  if (depth > 10000) fuzz::Fail("an element tree deeper than its text allows");
  for (const auto& [key, value] : node.attrs) {
    if (key.CompareNoCase(u"bkimage") == 0 || key.CompareNoCase(u"normalimage") == 0 ||
        key.CompareNoCase(u"image") == 0)
      CheckDrawInfo(value);
  }
  for (const SkinNode& child : node.children) Visit(child, depth + 1);
}

// Whether two attributes of one element share a name: the reader keeps names without their
// namespace prefix, so such a tree has no XML of its own to be written as.
bool SharedNames(const SkinNode& node) {
  std::set<std::u16string> names;
  for (const auto& [key, value] : node.attrs)
    if (!names.insert(key.str()).second) return true;
  for (const SkinNode& child : node.children)
    if (SharedNames(child)) return true;
  return false;
}

void Escape(std::u16string& out, const std::u16string& text) {
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\t': out += u"&#9;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\r': out += u"&#13;"; break;
      default: out += c;
    }
  }
}

void WriteXml(std::u16string& out, const SkinNode& node) {
  out += u"<" + node.name.str();
  for (const auto& [key, value] : node.attrs) {
    out += u" " + key.str() + u"=\"";
    Escape(out, value.str());
    out += u"\"";
  }
  out += u">";
  for (const SkinNode& child : node.children) WriteXml(out, child);
  out += u"</" + node.name.str() + u">";
}

bool SameTree(const SkinNode& a, const SkinNode& b) {
  if (a.name.str() != b.name.str() || a.attrs.size() != b.attrs.size() || a.children.size() != b.children.size())
    return false;
  for (size_t i = 0; i < a.attrs.size(); ++i)
    if (a.attrs[i].first.str() != b.attrs[i].first.str() || a.attrs[i].second.str() != b.attrs[i].second.str())
      return false;
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!SameTree(a.children[i], b.children[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CDuiString xml = CDuiString::FromUtf8(fuzz::Text(data, size));
  if (!IsXmlText(xml)) return 0;  // a file name: not this target's input
  SkinNode root;
  CDuiString error;
  if (LoadSkinXml(xml, root, error)) {
    Visit(root, 0);
    if (!SharedNames(root)) {
      std::u16string text;
      WriteXml(text, root);
      SkinNode again;
      if (!LoadSkinXml(CDuiString(text), again, error))
        fuzz::Fail("the tree written back does not read: " + error.ToUtf8());
      if (!SameTree(root, again)) fuzz::Fail("the tree changed on its way through its XML: " + CDuiString(text).ToUtf8().substr(0, 300));
    }
  }
  CheckDrawInfo(xml);
  return 0;
}
