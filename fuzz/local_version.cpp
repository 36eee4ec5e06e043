// Version/LocalVersion.json and the fetched SeverVersion.json: read as the version window
// reads them. The texts read are whole UTF-16 (no lone surrogate); texts written back as the
// build writes the file read back the same; the version line shows each text once, as it is.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "app/SoftVersion.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path file = scratch.Write("LocalVersion.json", fuzz::Text(data, size));
  CDuiString version = u"0", url = u"0", newest = u"0";
  if (!ReadLocalVersionFile(file, version, url)) fuzz::Fail("a regular file could not be read");
  if (!ReadServerVersionFile(file, newest)) fuzz::Fail("a regular file could not be read");
  for (const CDuiString* text : {&version, &url, &newest})
    if (!fuzz::WholeUtf16(text->str())) fuzz::Fail("a text with a lone surrogate");
  IsLocalAddress(url.ToUtf8());

  const nlohmann::json written = {{"LocalVersion", {{"CurVersion", version.ToUtf8()}, {"SeverCenterURL", url.ToUtf8()}}}};
  CDuiString version2, url2;
  ReadLocalVersionFile(scratch.Write("again.json", written.dump()), version2, url2);
  if (version2 != version || url2 != url) fuzz::Fail("the version texts changed on their way through the file");

  if (FillPlaceholders(u"%s|%s", {version, newest}) != version + u"|" + newest.str())
    fuzz::Fail("the version line does not show the texts as they are");
  scratch.CheckNothingOutside();
  return 0;
}
