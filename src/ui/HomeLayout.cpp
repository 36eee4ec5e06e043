/*
 * Finds the active skin set's home page position file, parses it and applies it to the controls of
 * a paint manager.
 */
#include "ui/HomeLayout.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "ui/ContainerLayout.h"
#include "skin/UIManager.h"
#include "skin/WindowImplBase.h"

namespace zorv {

std::filesystem::path HomeLayout::FilePath() const {
  return ResolveProgramPath(programFolder_, root + "/Home/Home.json");
}

void HomeLayout::LoadHomeLayout(CPaintManagerUI& pm, bool keepShown) const {
  nlohmann::json document;
  std::string bytes;
  if (ReadWholeFile(FilePath(), bytes)) {
    document = ParsePositionFile(bytes);
  } else {
    SystemMessageBox(pm.GetPaintWindow(), CDuiString(missingText), CDuiString(caption));
  }
  // After a failed read the document is still a JSON null, and it goes through the same load and
  // apply steps.
  ContainerLayout layout;
  LoadContainerLayout(layout, document);
  ApplyContainerLayout(layout, pm, keepShown);
}

}  // namespace zorv
