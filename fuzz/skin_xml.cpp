// Skin XML: the element tree of a fuzzed window file, and the picture descriptions its
// attributes carry.
#include "FuzzSupport.h"
#include "skin/SkinPrivate.h"

using namespace zorv;
using namespace zorv::detail;

namespace {

void Visit(const SkinNode& node, int depth) {
  if (depth > 10000) fuzz::Fail("an element tree deeper than its text allows");
  for (const auto& [key, value] : node.attrs) {
    if (key.CompareNoCase(u"bkimage") == 0 || key.CompareNoCase(u"normalimage") == 0 ||
        key.CompareNoCase(u"image") == 0)
      ParseDrawInfo(value);
  }
  for (const SkinNode& child : node.children) Visit(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CDuiString xml = CDuiString::FromUtf8(fuzz::Text(data, size));
  if (!IsXmlText(xml)) return 0;  // a file name: not this target's input
  SkinNode root;
  CDuiString error;
  if (LoadSkinXml(xml, root, error)) Visit(root, 0);
  ParseDrawInfo(xml);
  return 0;
}
