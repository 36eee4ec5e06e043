// The macro file and the macro group exchange files. The first byte chooses the form. Every
// group read comes out of the writer as text that reads back to the same groups.
#include "FuzzSupport.h"
#include "macro/MacroFile.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text = fuzz::Text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const MacroFileContent content = ReadMacroFileText(text);
    const std::string written = MacroFileText(content.groups);
    const MacroFileContent again = ReadMacroFileText(written);
    if (!again.complete()) fuzz::Fail("the program's own macro file does not read whole");
    if (MacroFileText(again.groups) != written) fuzz::Fail("macro groups changed on their way through the file");
  } else {
    fuzz::Scratch& scratch = fuzz::Scratch::Get();
    scratch.Reset();
    const auto content = ReadMacroGroupFile(scratch.Write("group.macro", text));
    if (!content) fuzz::Fail("a regular file could not be read");
    if (content->group) {
      const std::string written = MacroGroupText(*content->group);
      const auto again = ReadMacroGroupFile(scratch.Write("again.macro", written));
      if (!again || !again->group) fuzz::Fail("the program's own group file does not read: " + (again ? again->problem : ""));
      if (MacroGroupText(*again->group) != written) fuzz::Fail("a group changed on its way through its file");
    }
    scratch.CheckNothingOutside();
  }
  return 0;
}
