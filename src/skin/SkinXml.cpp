// Reading skin files into elements.

#include <QFile>
#include <QXmlStreamReader>

#include "skin/SkinPrivate.h"

namespace zorv::detail {
namespace {
// The most elements that may be open at once. The 257th nested one fails the load, which bounds
// the depth for code that walks the tree by recursion.
constexpr int kMaxDepth = 256;
}  // namespace

// The first character that is neither white space nor a byte order mark decides. Empty or blank
// text therefore counts as a file name.
bool IsXmlText(const CDuiString& xml) {
  for (char16_t c : xml.str()) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) continue;
    return c == u'<';
  }
  return false;
}

// Keeps a stack of the open elements while it reads. On failure `error` is set, but `root` may
// already hold part of the tree.
bool LoadSkinXml(const CDuiString& xml, SkinNode& root, CDuiString& error) {
  QByteArray bytes;
  if (IsXmlText(xml)) {
    bytes = ToQString(xml).toUtf8();
  } else {
    const QString path = detail::ResolveSkinPath(xml);
    if (path.isEmpty()) {
      error = u"skin file not found: " + xml;
      return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      error = u"skin file cannot be read: " + xml;
      return false;
    }
    bytes = file.readAll();
  }
  QXmlStreamReader reader(bytes);
  std::vector<SkinNode*> stack;
  bool haveRoot = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (static_cast<int>(stack.size()) >= kMaxDepth) {
        error = u"skin nests too deeply: " + xml;
        return false;
      }
      SkinNode n;
      n.name = FromQString(reader.name().toString());
      for (const QXmlStreamAttribute& a : reader.attributes()) {
        n.attrs.emplace_back(FromQString(a.name().toString()), FromQString(a.value().toString()));
      }
      if (stack.empty()) {
        if (haveRoot) break;
        root = std::move(n);
        haveRoot = true;
        stack.push_back(&root);
      } else {
        // Growing this vector can move the earlier siblings. They are closed by now, so no pointer
        // on the stack refers to them.
        stack.back()->children.push_back(std::move(n));
        stack.push_back(&stack.back()->children.back());
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (!stack.empty()) stack.pop_back();
    }
  }
  // Once the root element has been closed, a not-well-formed error is tolerated and the tree read
  // so far is used. An error inside the root fails the load.
  if (reader.hasError() &&
      !(reader.error() == QXmlStreamReader::NotWellFormedError && haveRoot && stack.empty())) {
    error = CDuiString::Formatted(u"skin %s: %s (line %d)", xml.ToUtf8(), reader.errorString().toStdString(),
                                  static_cast<int>(reader.lineNumber()));
    return false;
  }
  if (!haveRoot) {
    error = u"skin has no element: " + xml;
    return false;
  }
  return true;
}

}  // namespace zorv::detail
