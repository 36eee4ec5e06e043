// Language files: every table of a fuzzed file, alone and with the shipped English file as
// fallback, as the main window reads them.
//
// Every text is whole UTF-16 (a cut never splits a pair); a table keeps to the sizes the
// files were written for (an entry at most 199 characters, a section at most 4096 with one
// more for each entry's end; the window name and font face at most 4095). With the fallback,
// a table begins with the file's own entries (so each of its keys finds its own text) and
// finds a text for every English key; an empty window name is the English one.
#include "FuzzSupport.h"
#include "ui/LanguageTexts.h"

using namespace zorv;

namespace {

using Table = TextTable LanguageTexts::*;
constexpr Table kTables[] = {&LanguageTexts::othersUI, &LanguageTexts::macroUI,       &LanguageTexts::macroPopUI,
                             &LanguageTexts::mouseUI,  &LanguageTexts::keyboardPopUI, &LanguageTexts::keyboardUI,
                             &LanguageTexts::mouse,    &LanguageTexts::keyboard,      &LanguageTexts::macro,
                             &LanguageTexts::keyNames, &LanguageTexts::messages};

void CheckSizes(const LanguageTexts& texts) {
  for (const std::u16string* value : {&texts.windowName, &texts.fontName}) {
    if (value->size() > kLanguageValueChars) fuzz::Fail("a value of " + std::to_string(value->size()) + " characters");
    if (!fuzz::WholeUtf16(*value)) fuzz::Fail("a value with a lone surrogate");
  }
  for (const Table table : kTables) {
    size_t used = 0;
    for (const TextEntry& e : (texts.*table).entries) {
      const size_t chars = e.key.size() + 1 + e.text.size();
      if (chars > kLanguageEntryChars + 1) fuzz::Fail("an entry of " + std::to_string(chars) + " characters");
      if (!fuzz::WholeUtf16(e.key) || !fuzz::WholeUtf16(e.text)) fuzz::Fail("an entry with a lone surrogate");
      used += chars + 1;
    }
    if (used > kLanguageSectionChars) fuzz::Fail("a section of " + std::to_string(used) + " characters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path file = scratch.Write("lan_xx.ini", fuzz::Text(data, size));
  static const std::filesystem::path englishFile =
      std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "Language" / "lan_en.ini";
  static const LanguageTexts english = LoadLanguageTexts(englishFile);

  const LanguageTexts own = LoadLanguageTexts(file);
  CheckSizes(own);
  const LanguageTexts texts = LoadLanguageTexts(file, englishFile);
  if (texts.windowName != (own.windowName.empty() ? english.windowName : own.windowName))
    fuzz::Fail("the window name is neither the file's nor the English one");
  for (const Table table : kTables) {
    const TextTable& mine = own.*table;
    const TextTable& merged = texts.*table;
    if (merged.entries.size() < mine.entries.size()) fuzz::Fail("the fallback dropped entries of the file");
    for (size_t i = 0; i < mine.entries.size(); ++i) {
      if (merged.entries[i].key != mine.entries[i].key || merged.entries[i].text != mine.entries[i].text)
        fuzz::Fail("the fallback changed an entry of the file");
    }
    for (const TextEntry& e : (english.*table).entries)
      if (merged.Find(e.key) == nullptr) fuzz::Fail("an English key has no text");
  }
  for (const ControlWidth& width : own.controls) {
    if (!fuzz::WholeUtf16(width.name) || !fuzz::WholeUtf16(width.type)) fuzz::Fail("a control width with a lone surrogate");
  }
  scratch.CheckNothingOutside();
  return 0;
}
