/*
 * Reads the ini sections of a language into tables of keys and texts, fills their gaps from a
 * second file, and puts widths and a font face on the controls of a window. Loading runs from the
 * file's sections through SectionTable, which applies the size limits, to AddMissingEntries when
 * there is a fallback. Table lookups go through TextTable::Find, so they agree on which keys are
 * equal and which duplicate wins. Nothing is kept between calls; the functions that change a
 * window work on the paint manager they are given.
 */
#include "ui/LanguageTexts.h"

#include <algorithm>
#include <array>

#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/Skin.h"

namespace zorv {

namespace {

constexpr std::array<std::string_view, kLanguageCount> kLanguageIds{
    "lan_cn", "lan_en", "lan_fr",   "lan_bili", "lan_de",   "lan_sp", "lan_it", "lan_ru",
    "lan_tu", "lan_po", "lan_th",   "lan_kr",   "lan_jp",   "lan_ar", "lan_pl", "lan_cz",
    "lan_se", "lan_nl", "lan_pobr", "lan_cntw", "lan_nlbe", "lan_da", "lan_sl",
};

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only A to Z are folded, so accented or Cyrillic letters must match exactly.
bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// At most `chars` UTF-16 code units, never cutting a surrogate pair in two.
std::u16string CutTo(std::u16string text, size_t chars) {
  if (text.size() <= chars) return text;
  // A high surrogate in the last kept place would lose its partner, so it goes too: with chars 199
  // and a high surrogate at index 198, 198 units stay.
  if (chars > 0 && text[chars - 1] >= 0xD800 && text[chars - 1] <= 0xDBFF) --chars;
  text.resize(chars);
  return text;
}

}  // namespace

std::string LanguageIndexToId(int index) {
  if (index < 0 || index >= kLanguageCount) return std::string(kLanguageIds[kLanguageEnglish]);
  return std::string(kLanguageIds[static_cast<size_t>(index)]);
}

std::optional<int> LanguageIdToIndex(std::string_view id) {
  for (size_t i = 0; i < kLanguageIds.size(); ++i) {
    if (EqualsIgnoreAsciiCase(kLanguageIds[i], id)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder, int index) {
  return programFolder / "res" / "Language" / (LanguageIndexToId(index) + ".ini");
}

// The pointer leads into entries, so adding or removing entries can make it dangle; copy the text
// if it has to outlive such a change.
const std::u16string* TextTable::Find(std::u16string_view key) const {
  for (const TextEntry& e : entries) {
    if (SameKey(e.key, key)) return &e.text;
  }
  return nullptr;
}

// A key that is present with an empty text gives that empty text, not the fallback; TextOr differs
// in just this case.
std::u16string TextTable::Text(std::u16string_view key, std::u16string_view fallback) const {
  const std::u16string* text = Find(key);
  return text != nullptr ? *text : std::u16string(fallback);
}

std::u16string TextTable::TextOr(std::u16string_view key, std::u16string_view fallback) const {
  const std::u16string* text = Find(key);
  return text != nullptr && !text->empty() ? *text : std::u16string(fallback);
}

namespace {

TextTable SectionTable(const std::vector<PrivateProfile::Entry>& section) {
  TextTable table;
  // The section's entries as one block "key=text\0key=text\0" of at most the section size,
  // less the block's closing character: entries past it are not read.
  size_t used = 0;
  for (const auto& [key, value] : section) {
    std::u16string entry = CutTo(Utf8ToUtf16(key + "=" + value), kLanguageEntryChars);
    // Each entry costs its length plus one, out of 4095. Twenty entries of 199 characters use
    // 4000; another would need 4200, so reading stops. It stops for good: a shorter entry further
    // on is not tried.
    if (used + entry.size() + 1 > kLanguageSectionChars - 1) break;
    used += entry.size() + 1;
    // The cut came first, so key and "=" count toward the 199 characters, and a key that fills
    // them all leaves no "=" to find. Such an entry gets an empty key. Only the first "=" splits:
    // "Tip=a=b" gives the key "Tip" and the text "a=b".
    const size_t eq = entry.find(u'=');
    if (eq == std::u16string::npos) {
      table.entries.push_back({u"", std::move(entry)});
    } else {
      table.entries.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
  }
  return table;
}

}  // namespace

TextTable ReadIniSection(std::string_view section, const std::filesystem::path& file) {
  return SectionTable(PrivateProfile::GetSection(file, section));
}

// The first table that has the key decides, even when its text there is empty; later tables are
// then not asked.
std::optional<std::u16string> LanguageTexts::ControlText(std::u16string_view key) const {
  for (const TextTable* table : {&othersUI, &macroUI, &mouseUI, &keyboardUI}) {
    if (const std::u16string* text = table->Find(key)) return *text;
  }
  return std::nullopt;
}

// The pattern is not used as a printf format: the first "%d" is replaced as plain text and other
// percent signs stay. With number 3, "Profile %d" gives "Profile 3", and a pattern without "%d",
// such as "Profile", gives the same by appending.
std::string ProfileNumberText(const TextTable& keyNames, int number) {
  std::string pattern = Utf16ToUtf8(keyNames.Text(u"ProfileNumber", u"Profile %d"));
  const size_t at = pattern.find("%d");
  if (at == std::string::npos) return pattern + " " + std::to_string(number);
  return pattern.replace(at, 2, std::to_string(number));
}

std::string ShownKeyName(const TextTable& keyNames, std::string_view name) {
  constexpr std::string_view kFnPrefix = "Fn + ";
  // The name must be longer than the prefix, so a bare "Fn + " is looked up as it stands.
  // Otherwise the prefix is kept untranslated and the rest is resolved by the same rules, which
  // also covers "Fn + KBProfile1".
  if (name.size() > kFnPrefix.size() && name.substr(0, kFnPrefix.size()) == kFnPrefix)
    return std::string(kFnPrefix) + ShownKeyName(keyNames, name.substr(kFnPrefix.size()));
  for (const std::string_view prefix : {std::string_view("KBProfile"), std::string_view("MouseProfile")}) {
    // One or two characters must follow the prefix: "KBProfile12" can be a numbered profile, while
    // "KBProfile" and "KBProfile123" fall through to the [KeyNames] lookup, as does a name whose
    // ending is not all digits.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 2 || name.substr(0, prefix.size()) != prefix)
      continue;
    const std::string_view digits = name.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return ProfileNumberText(keyNames, TextToInt(digits));
  }
  if (const std::u16string* text = keyNames.Find(Utf8ToUtf16(std::string(name)))) return Utf16ToUtf8(*text);
  return std::string(name);
}

void AddMissingEntries(TextTable& table, const TextTable& fallback) {
  for (const TextEntry& e : fallback.entries) {
    // Find also sees the entries added so far, so a key that the fallback holds twice is added
    // once, with its first text.
    if (table.Find(e.key) == nullptr) table.entries.push_back(e);
  }
}

namespace {

// The numeric indexes below follow the order of the section names in this call; inserting or
// moving a name means renumbering them.
LanguageTexts ReadLanguageFile(const std::filesystem::path& file) {
  // Every section from one read of the file.
  const std::vector<std::vector<PrivateProfile::Entry>> sections = PrivateProfile::GetSections(
      file, {"WindowName", "FontName", "OthersUI", "MacroUI", "MacroPopUI", "MouseUI", "KeyboardPopUI",
             "KeyboardUI", "Mouse", "Keyboard", "Macro", "KeyNames", "Messages", "Controls"});
  // [name] name=value, the first key of that name, as a single value is read.
  const auto value = [](const std::vector<PrivateProfile::Entry>& section, std::string_view key) {
    for (const auto& [name, text] : section) {
      if (EqualsIgnoreAsciiCase(name, key)) return CutTo(Utf8ToUtf16(text), kLanguageValueChars);
    }
    return std::u16string();
  };
  LanguageTexts texts;
  texts.windowName = value(sections[0], "WindowName");
  texts.fontName = value(sections[1], "FontName");
  texts.othersUI = SectionTable(sections[2]);
  texts.macroUI = SectionTable(sections[3]);
  texts.macroPopUI = SectionTable(sections[4]);
  texts.mouseUI = SectionTable(sections[5]);
  texts.keyboardPopUI = SectionTable(sections[6]);
  texts.keyboardUI = SectionTable(sections[7]);
  texts.mouse = SectionTable(sections[8]);
  texts.keyboard = SectionTable(sections[9]);
  texts.macro = SectionTable(sections[10]);
  texts.keyNames = SectionTable(sections[11]);
  texts.messages = SectionTable(sections[12]);
  for (const TextEntry& e : SectionTable(sections[13]).entries) {
    // Without a comma the whole text is the type and the width is 0, since substr takes npos as
    // "to the end". "button,120" gives type "button" and width 120; "label" gives a label to be
    // sized to its text.
    const size_t comma = e.text.find(u',');
    ControlWidth width;
    width.name = e.key;
    width.type = e.text.substr(0, comma);
    width.width =
        comma == std::u16string::npos ? 0 : TextToInt(std::u16string_view(e.text).substr(comma + 1));
    texts.controls.push_back(std::move(width));
  }
  return texts;
}

}  // namespace

LanguageTexts LoadLanguageTexts(const std::filesystem::path& file,
                                const std::filesystem::path& fallbackFile) {
  LanguageTexts texts = ReadLanguageFile(file);
  std::error_code error;
  // The error_code overload keeps a failed file check from throwing. A language file that does not
  // exist returns empty tables here, without taking anything from the fallback.
  if (fallbackFile.empty() || !std::filesystem::is_regular_file(file, error)) return texts;
  // A file is its own fallback (English): it has no entry to add.
  if (fallbackFile == file) return texts;
  const LanguageTexts fallback = ReadLanguageFile(fallbackFile);
  if (texts.windowName.empty()) texts.windowName = fallback.windowName;
  // The font face and the control widths are not filled in from the fallback: they stay as the
  // language's own file gives them, so an empty face later leaves the fonts unchanged in
  // SetFontFace.
  for (TextTable LanguageTexts::*table :
       {&LanguageTexts::othersUI, &LanguageTexts::macroUI, &LanguageTexts::macroPopUI,
        &LanguageTexts::mouseUI, &LanguageTexts::keyboardPopUI, &LanguageTexts::keyboardUI,
        &LanguageTexts::mouse, &LanguageTexts::keyboard, &LanguageTexts::macro, &LanguageTexts::keyNames,
        &LanguageTexts::messages}) {
    AddMissingEntries(texts.*table, fallback.*table);
  }
  return texts;
}

bool IsWithin(const CControlUI* control, const CControlUI* within) {
  if (within == nullptr) return true;
  // The walk starts at the control itself, which is why a control counts as inside itself. A null
  // control is inside nothing except the null container handled above.
  for (const CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c == within) return true;
  }
  return false;
}

void ApplyControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& controls, const CControlUI* within) {
  for (const ControlWidth& entry : controls) {
    CControlUI* control = pm.FindControl(CDuiString(entry.name));
    if (control == nullptr || !IsWithin(control, within)) continue;
    const bool sized =
        SameKey(entry.type, u"option") || SameKey(entry.type, u"button") || SameKey(entry.type, u"edit");
    if (sized || SameKey(entry.type, u"label")) {
      if (entry.width != 0) {
        control->SetFixedWidth(entry.width);
        continue;
      }
      // Width 0 means "leave alone" for options, buttons and edits; only labels go on to be
      // measured.
      if (sized) continue;
      // A label of width 0 takes the size of its text at its top-left corner.
      const RECT rc = control->GetPos();
      // The text is measured against the label's present rectangle, so the result depends on the
      // position the label has when this runs.
      const SIZE available{rc.Width(), rc.Height()};
      auto* label = ControlCast<CLabelUI>(control);
      const SIZE size =
          label != nullptr ? label->EstimateTextSize(available) : control->EstimateSize(available);
      // The fixed size and the position are both set, so that the two agree. A label at left 10,
      // top 20 whose text measures 80 by 16 ends at right 90, bottom 36.
      control->SetFixedWidth(size.cx);
      control->SetFixedHeight(size.cy);
      control->SetPos({rc.left, rc.top, rc.left + size.cx, rc.top + size.cy});
    }
  }
}

void SetFontFace(CPaintManagerUI& pm, std::u16string_view face) {
  if (face.empty()) return;
  const CDuiString name(face);
  for (int id = 0; id <= CPaintManagerUI::kMaxFontId; ++id) {
    const TFontInfo* info = pm.GetFontInfo(id);
    if (info == nullptr) continue;
    // A copy is taken because AddFont redefines the same id while its old size and style are still
    // being read.
    const TFontInfo f = *info;
    pm.AddFont(id, name, f.iSize, f.bBold, f.bUnderline, f.bItalic);
  }
  // The default font is set through its own call, so the loop over the ids does not cover it.
  const TFontInfo d = pm.GetDefaultFontInfo();
  pm.SetDefaultFont(name, d.iSize, d.bBold, d.bUnderline, d.bItalic);
}

}  // namespace zorv
