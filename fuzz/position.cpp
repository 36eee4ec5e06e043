// Layout position files (Home.json and the pages' position files): parsed and read into a
// container layout.
#include "FuzzSupport.h"
#include "ui/ContainerLayout.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json document = ParsePositionFile(std::string(fuzz::Text(data, size)));
  if (document.is_null()) return 0;
  ContainerLayout layout;
  LoadContainerLayout(layout, document);
  for (const auto& record : layout.records) {
    if (!record) fuzz::Fail("a null control record");
    record->GetCtrlName();
    record->GetPosText();
    record->GetVisible();
  }
  layout.GetContainName();
  layout.GetBkImage();
  return 0;
}
