#include "app/Application.h"

#include <cstdio>

#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"

namespace zorv {

int RunApplication(int /*argc*/, char** /*argv*/) {
  const SettingsFile settings = SettingsFile::InProgramFolder(ProgramFolder());
  const std::string name = settings.Text(setting::kMutexName);
  std::printf("%s: settings read from %s\n", name.empty() ? "Zorv" : name.c_str(),
              settings.path().c_str());
  return 0;
}

}  // namespace zorv
