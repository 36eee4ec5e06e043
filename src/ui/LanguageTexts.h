#pragma once

// The interface languages: 23 language files res/Language/<id>.ini, each with the window
// name, the font face, the text tables of the pages and the width adjustments of controls.
// The main window reads the active file into a LanguageTexts and hands the tables on to the
// pages and controllers that use them; control texts are looked up in its tables.
//
// A table keeps its entries in file order; keys are compared ignoring ASCII letter case and
// the first match wins. A missing file or section gives empty tables, so every control keeps
// the text its skin gives it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv {

class CControlUI;
class CPaintManagerUI;

inline constexpr int kLanguageCount = 23;
inline constexpr int kLanguageEnglish = 1;

// The id of a language index ("lan_cn" 0, "lan_en" 1, ... "lan_sl" 22); "lan_en" for any
// other index.
std::string LanguageIndexToId(int index);
// The index of a language id, compared ignoring case; none for any other text.
std::optional<int> LanguageIdToIndex(std::string_view id);
// <programFolder>/res/Language/<id>.ini of the index (lan_en.ini outside 0 … 22).
std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder, int index);

struct TextEntry {
  std::u16string key;
  std::u16string text;
};

// One section of the active language file.
class TextTable {
 public:
  std::vector<TextEntry> entries;

  bool empty() const { return entries.empty(); }
  // The text of the first entry whose key equals `key` ignoring case, or null.
  const std::u16string* Find(std::u16string_view key) const;
  std::u16string Text(std::u16string_view key, std::u16string_view fallback = {}) const;
  // The same, with the fallback also for a key whose text is empty.
  std::u16string TextOr(std::u16string_view key, std::u16string_view fallback) const;
};

// A [Controls] entry "name=type,width": the width a control takes in this language.
struct ControlWidth {
  std::u16string name;
  std::u16string type;  // "option", "button", "edit" or "label" have an effect
  int width = 0;
};

// Section reads keep to the sizes the language files were written for: a section holds at
// most 4096 characters of entries (one more character each for its end); an entry takes at
// most 199 characters and a longer one is cut there; the window name and the font face take
// at most 4095 characters.
inline constexpr size_t kLanguageSectionChars = 4096;
inline constexpr size_t kLanguageEntryChars = 199;
inline constexpr size_t kLanguageValueChars = 4095;

// The entries of one section of a language file: key before the first "=", text after it.
TextTable ReadIniSection(std::string_view section, const std::filesystem::path& file);

struct LanguageTexts {
  std::u16string windowName;  // [WindowName] WindowName: window title and tray tip
  std::u16string fontName;    // [FontName] FontName: font face of the main window's fonts
  TextTable othersUI;         // control texts, searched first
  TextTable macroUI;          // control texts, second
  TextTable macroPopUI;       // the action-edit popup
  TextTable mouseUI;          // control texts, third; the mouse controller's copy
  TextTable keyboardPopUI;    // the keyboard's popups
  TextTable keyboardUI;       // control texts, fourth
  TextTable mouse;            // messages of the mouse pages and the DPI popup
  TextTable keyboard;         // the keyboard pages' and the connection box's messages
  TextTable macro;            // the macro page's texts
  TextTable keyNames;         // [KeyNames]: how keys, functions and numbered profiles are shown
  TextTable messages;         // message boxes and reports of the small windows and the start
  std::vector<ControlWidth> controls;

  // A control's text: [OthersUI], [MacroUI], [MouseUI] and [KeyboardUI] in that order.
  std::optional<std::u16string> ControlText(std::u16string_view key) const;
};

// The text shown for a name the program keeps in its files and models: a key's or a
// function's display name ("VolAdd", "Escape"), one pressed with Fn ("Fn + Escape"), a
// numbered profile's configuration name ("KBProfile1", "MouseProfile2", shown with the
// "ProfileNumber" text). A name [KeyNames] does not list (a letter, a macro's "M:" text) shows
// as it is.
std::string ShownKeyName(const TextTable& keyNames, std::string_view name);
// A profile's number as the language writes it ("Profile 3"), from the "ProfileNumber" text.
std::string ProfileNumberText(const TextTable& keyNames, int number);

// Adds to `table` the entries of `fallback` whose keys it lacks (ignoring case), after its own.
void AddMissingEntries(TextTable& table, const TextTable& fallback);

// Every table of the file; a missing file gives empty tables. With a fallback file (the
// English one), each table of a file that exists gets, after its own entries, the entries of
// the fallback's table whose keys it lacks, and an empty window name takes the fallback's:
// a text not translated yet shows in English, also in messages that have no skin text.
LanguageTexts LoadLanguageTexts(const std::filesystem::path& file,
                                const std::filesystem::path& fallbackFile = {});

// Applies the [Controls] entries in order to the controls of that name: option, button and
// edit take a non-zero width as their fixed width; a label takes a non-zero width, or with
// width 0 is sized to its text at its top-left corner. Missing controls are skipped.
// With `within`, only the controls inside it (itself included).
void ApplyControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& controls,
                        const CControlUI* within = nullptr);
// `control` is `within` or inside it; every control is inside no control (null).
bool IsWithin(const CControlUI* control, const CControlUI* within);

// Gives every font (ids 0 … 99) of the paint manager the face, keeping size and style.
// An empty face changes nothing.
void SetFontFace(CPaintManagerUI& pm, std::u16string_view face);

}  // namespace zorv
