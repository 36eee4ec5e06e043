/*
 * Wraps Qt's application fonts; the id that adding a file returns is the handle for the other two
 * calls.
 */
#include "platform/FontInstall.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace zorv {

int AddFontFile(const std::filesystem::path& file) {
  return QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
}

// A negative id, as a failed add returns, never reaches Qt.
bool RemoveFontFile(int id) { return id >= 0 && QFontDatabase::removeApplicationFont(id); }

std::vector<std::string> FontFamilies(int id) {
  std::vector<std::string> families;
  for (const QString& f : QFontDatabase::applicationFontFamilies(id)) families.push_back(f.toStdString());
  return families;
}

}  // namespace zorv
