// Draws the skin pictures from tools/skinpaint/skins.json:
//   zorv_skinpaint <description> <res folder to read position files from> <res folder to write>
#include <QGuiApplication>
#include <cstdio>

#include "SkinPaint.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <description.json> <res folder> <output res folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const zorv::skinpaint::Result r = zorv::skinpaint::Generate(argv[1], argv[2], argv[3]);
  for (const auto& f : r.written) std::printf("%s\n", f.string().c_str());
  if (!r.error.empty()) {
    std::fprintf(stderr, "zorv_skinpaint: %s\n", r.error.c_str());
    return 1;
  }
  return 0;
}
