// Language ids and files, section reads with their limits, the control-text order and the
// [Controls] width adjustments.

#include <gtest/gtest.h>

#include "SkinDriver.h"
#include "TempDir.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Flattens a table so that one comparison checks keys, texts and their order, and a failure prints
// both lists.
Entries Pairs(const TextTable& table) {
  Entries pairs;
  for (const TextEntry& e : table.entries) pairs.emplace_back(e.key, e.text);
  return pairs;
}

// An id matches in any letter case but must otherwise be exact: an unknown id, an empty one and
// one with a trailing blank give no index.
TEST(LanguageIds, IdsAndIndexesBothWays) {
  struct Case {
    const char* id;
    std::optional<int> index;
  };
  const Case cases[] = {{"lan_cn", 0},    {"lan_en", 1},    {"lan_de", 4},  {"LAN_DE", 4}, {"Lan_Sl", 22},
                        {"lan_pobr", 18}, {"lan_cntw", 19}, {"lan_xx", {}}, {"", {}},      {"lan_de ", {}}};
  for (const Case& c : cases) EXPECT_EQ(LanguageIdToIndex(c.id), c.index) << c.id;
  // The round trip holds only if no two indexes share an id, since the lookup from a shared id
  // could return just one of them.
  for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(LanguageIdToIndex(LanguageIndexToId(i)), i);
  EXPECT_EQ(LanguageIndexToId(-1), "lan_en");
  // Index 22 is the last one named above. 23 lies outside the table: if it were a second lan_en
  // inside it, the round trip would have returned 1 for it.
  EXPECT_EQ(LanguageIndexToId(23), "lan_en");
  // Index 1 and an index outside the table read the same file.
  EXPECT_EQ(LanguageFilePath("/p", 1), std::filesystem::path("/p/res/Language/lan_en.ini"));
  EXPECT_EQ(LanguageFilePath("/p", 37), std::filesystem::path("/p/res/Language/lan_en.ini"));
  EXPECT_EQ(LanguageFilePath("/p", 0), std::filesystem::path("/p/res/Language/lan_cn.ini"));
}

// The framework builds a new fixture for each test, so every test has its own folder. Write uses
// one fixed name, so a test that needs two files at once must write the other under its own name.
class LanguageFile : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) {
    const std::filesystem::path file = dir / "lan.ini";
    test::WriteFileBytes(file, text);
    return file;
  }
  test::TempDir dir;
};

TEST_F(LanguageFile, EntriesKeepFileOrderAndEverythingAfterTheFirstEquals) {
  // The section is asked for as "othersui" to show that section names ignore case too. The Save
  // under [Other] must not leak into the result.
  const auto file =
      Write("[OthersUI]\r\nSave=Sichern\r\nFormula=a=b=c\r\nsave=second\r\n[Other]\r\nSave=no\r\n");
  const TextTable t = ReadIniSection("othersui", file);
  // The table keeps duplicates: Save, Formula and the second save make three entries. Only the
  // lookup by key settles which of them counts.
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.entries[1].key, u"Formula");
  EXPECT_EQ(t.entries[1].text, u"a=b=c");
  // Keys ignore case; the first match wins.
  EXPECT_EQ(t.Text(u"SAVE"), u"Sichern");
  EXPECT_EQ(t.Find(u"missing"), nullptr);
  EXPECT_EQ(t.Text(u"missing", u"fallback"), u"fallback");
  EXPECT_TRUE(ReadIniSection("Missing", file).empty());
  EXPECT_TRUE(ReadIniSection("OthersUI", dir / "none.ini").empty());
}

// Text gives the fallback only for a missing key, so an entry left empty on purpose stays empty.
// TextOr gives it for an empty text as well.
TEST(TextTables, AnEmptyTextTakesTheFallbackOnlyWhenAskedAndMissingEntriesJoinAfterTheOwn) {
  TextTable t{{{u"Tip", u"Hinweis"}, {u"Empty", u""}}};
  EXPECT_EQ(t.Text(u"Empty", u"fallback"), u"");
  EXPECT_EQ(t.TextOr(u"Empty", u"fallback"), u"fallback");
  EXPECT_EQ(t.TextOr(u"missing", u"fallback"), u"fallback");
  EXPECT_EQ(t.TextOr(u"tip", u"fallback"), u"Hinweis");
  // TIP is already there as Tip and is dropped, so Hinweis stays. NoDevice is new and goes to the
  // end, which leaves the positions of the existing entries unchanged.
  AddMissingEntries(t, TextTable{{{u"TIP", u"Tip"}, {u"NoDevice", u"No device"}}});
  EXPECT_EQ(Pairs(t), (Entries{{u"Tip", u"Hinweis"}, {u"Empty", u""}, {u"NoDevice", u"No device"}}));
}

TEST_F(LanguageFile, LongEntriesAreCutAndASectionEndsAtItsSize) {
  // The key, the equals sign and 300 letters make 304 characters, more than one entry may hold.
  std::string text = "[Long]\nkey=" + std::string(300, 'x') + "\n[Many]\n";
  // 400 entries of 11 characters, 12 with the end of each; the block holds 4095 characters.
  for (int i = 0; i < 400; ++i) text += "k" + std::to_string(1000 + i) + "=abcde\n";
  const auto file = Write(text);
  const TextTable longOne = ReadIniSection("Long", file);
  ASSERT_EQ(longOne.entries.size(), 1u);
  // The limit covers the whole line, so the 1 stands for the equals sign between key and text.
  EXPECT_EQ(longOne.entries[0].key.size() + 1 + longOne.entries[0].text.size(), kLanguageEntryChars);
  const TextTable many = ReadIniSection("Many", file);
  // 4095 / 12 is 341 with 3 characters left over. The entry that no longer fits whole is left out,
  // so 341 of the 400 are read.
  EXPECT_EQ(many.entries.size(), (kLanguageSectionChars - 1) / 12);
  EXPECT_EQ(many.entries.front().key, u"k1000");
}

TEST_F(LanguageFile, WholeFileAndControlTextOrder) {
  // Both stands in two sections to show which one is searched first, and the line "bad" has no
  // equals sign or width to read.
  const auto file = Write(
      "[WindowName]\nWindowName=Zorv Test\n[FontName]\nFontName=Noto Sans Thai\n"
      "[OthersUI]\nBoth=from others\n[MacroUI]\nMacro=m\n[MouseUI]\nMouse=mouse\n"
      "[KeyboardUI]\nBoth=from keyboard\nKey=k\n[Keyboard]\nTip=Hint\n"
      "[Controls]\nbtn_a=button,120\nlab_b=label,0\nbad\n");
  const LanguageTexts texts = LoadLanguageTexts(file);
  EXPECT_EQ(texts.windowName, u"Zorv Test");
  EXPECT_EQ(texts.fontName, u"Noto Sans Thai");
  EXPECT_EQ(texts.ControlText(u"both"), u"from others");
  EXPECT_EQ(texts.ControlText(u"Key"), u"k");
  EXPECT_EQ(texts.ControlText(u"Mouse"), u"mouse");
  EXPECT_EQ(texts.ControlText(u"Tip"), std::nullopt);  // [Keyboard] holds messages, not control texts
  EXPECT_EQ(Pairs(texts.keyboard), (Entries{{u"Tip", u"Hint"}}));
  // Of the three lines under [Controls] only the two with a type and a width become controls;
  // "bad" is skipped without spoiling the others.
  ASSERT_EQ(texts.controls.size(), 2u);
  EXPECT_EQ(texts.controls[0].name, u"btn_a");
  EXPECT_EQ(texts.controls[0].type, u"button");
  EXPECT_EQ(texts.controls[0].width, 120);
  EXPECT_EQ(texts.controls[1].width, 0);

  // A missing file is no error: the result is simply empty, and callers can look up texts in it as
  // usual.
  const LanguageTexts none = LoadLanguageTexts(dir / "missing.ini");
  EXPECT_TRUE(none.windowName.empty());
  EXPECT_TRUE(none.othersUI.empty());
  EXPECT_EQ(none.ControlText(u"Both"), std::nullopt);
}

TEST_F(LanguageFile, TextsALanguageLacksComeFromTheFallbackFile) {
  const auto english = dir / "english.ini";
  // The English file has a [Controls] entry and the language file has none, so a width that was
  // wrongly taken over would show up below.
  test::WriteFileBytes(english,
                       "[WindowName]\nWindowName=Zorv\n[FontName]\nFontName=Noto Sans\n"
                       "[OthersUI]\nSave=Save\nNew=New\n[Keyboard]\nTip=Tip\nError=Error\n"
                       "[Controls]\nbtn_a=button,90\n");
  const auto file =
      Write("[FontName]\nFontName=Noto Sans Thai\n[OthersUI]\nsave=Sichern\n[Keyboard]\nTip=Hinweis\n");
  const LanguageTexts texts = LoadLanguageTexts(file, english);
  // The language file has no [WindowName] section, so the name comes from the English one, while
  // its own font face is kept.
  EXPECT_EQ(texts.windowName, u"Zorv");
  EXPECT_EQ(texts.fontName, u"Noto Sans Thai");
  // The language's own texts first; a key it has (in any case) is not taken again.
  ASSERT_EQ(texts.othersUI.entries.size(), 2u);
  EXPECT_EQ(texts.ControlText(u"Save"), u"Sichern");
  EXPECT_EQ(texts.ControlText(u"New"), u"New");
  EXPECT_EQ(Pairs(texts.keyboard), (Entries{{u"Tip", u"Hinweis"}, {u"Error", u"Error"}}));
  EXPECT_TRUE(texts.controls.empty());  // widths belong to the language
  // Without its file a language still reads as nothing.
  const LanguageTexts none = LoadLanguageTexts(dir / "missing.ini", english);
  // The English file does have the name Zorv, so an empty name here proves that the fallback was
  // not used.
  EXPECT_TRUE(none.windowName.empty());
  EXPECT_TRUE(none.othersUI.empty());
}

// A name without an entry in the section comes back unchanged, so the function can be given any
// kept name.
TEST_F(LanguageFile, KeptNamesShowAsTheKeyNamesSectionSays) {
  const LanguageTexts texts = LoadLanguageTexts(
      Write("[KeyNames]\nVolAdd=Lauter\nEscape=Esc\nProfileNumber=Profil %d\n"));
  struct Case {
    const char* name;
    const char* shown;
  };
  // In "Fn + Escape" only Escape has an entry, so Fn stays as it is. KBProfile2 and MouseProfile3
  // put their number in place of %d, while KBProfileX has no number and is left alone.
  const Case cases[] = {
      {"VolAdd", "Lauter"},       {"escape", "Esc"},           {"Fn + Escape", "Fn + Esc"},
      {"KBProfile2", "Profil 2"}, {"MouseProfile3", "Profil 3"}, {"KBProfileX", "KBProfileX"},
      {"A", "A"},                 {"M:Copy", "M:Copy"},        {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownKeyName(texts.keyNames, c.name), c.shown) << c.name;
  EXPECT_EQ(ProfileNumberText(texts.keyNames, 4), "Profil 4");
  // Without a "ProfileNumber" text a profile is still numbered.
  EXPECT_EQ(ProfileNumberText(TextTable{}, 4), "Profile 4");
}

TEST(ControlWidths, ButtonsTakeTheWidthAndLabelsOfWidthZeroFitTheirText) {
  auto w = test::ShowSkinWindow(
      u"<Window size=\"400,200\"><Font id=\"0\" name=\"Noto Sans\" size=\"13\" default=\"true\"/><Container>"
      u"<Button name=\"btn\" float=\"true\" pos=\"10,10,60,40\" text=\"B\"/>"
      u"<Label name=\"lab\" float=\"true\" pos=\"10,50,390,90\" text=\"Short\"/>"
      u"<Label name=\"fixed\" float=\"true\" pos=\"10,100,60,120\" text=\"F\"/>"
      u"<Edit name=\"edit\" float=\"true\" pos=\"10,130,60,150\"/></Container></Window>");
  // Two entries must have no effect: "missing" names no control, and the later "combo" entry for
  // btn has an unknown type, so its 5 must not replace the 120. "Label" with a capital shows that
  // types ignore case.
  ApplyControlWidths(w->PaintManager(), {{u"btn", u"button", 120},
                                         {u"lab", u"label", 0},
                                         {u"fixed", u"Label", 77},
                                         {u"edit", u"edit", 0},
                                         {u"missing", u"button", 30},
                                         {u"btn", u"combo", 5}});
  // The layout has to run before the widths are read, because the positions checked below are its
  // result.
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"btn")->GetFixedWidth(), 120);
  EXPECT_EQ(w->Find(u"btn")->GetWidth(), 120);
  EXPECT_EQ(w->Find(u"fixed")->GetWidth(), 77);
  // The skin places the edit from 10 to 60, which gives the 50.
  EXPECT_EQ(w->Find(u"edit")->GetWidth(), 50);  // width 0 leaves an edit alone
  const RECT lab = w->Find(u"lab")->GetPos();
  EXPECT_EQ(lab.left, 10);
  EXPECT_EQ(lab.top, 50);
  // The exact width depends on the installed font, so the test only sets bounds around it.
  EXPECT_GT(lab.Width(), 10);
  EXPECT_LT(lab.Width(), 200);  // the text's width, not the 380 of the skin
}

TEST(FontFace, EveryFontTakesTheFaceAndKeepsItsSize) {
  auto w = test::ShowSkinWindow(
      u"<Window size=\"100,100\"><Font id=\"0\" name=\"A\" size=\"13\" default=\"true\"/>"
      u"<Font id=\"7\" name=\"B\" size=\"20\" bold=\"true\"/><Container/></Window>");
  // One call changes both fonts of the skin, the default and the one with id 7, and must leave
  // size and weight alone.
  SetFontFace(w->PaintManager(), u"Noto Sans Arabic");
  EXPECT_EQ(w->PaintManager().GetFontInfo(0)->sFontName, u"Noto Sans Arabic");
  EXPECT_EQ(w->PaintManager().GetFontInfo(7)->sFontName, u"Noto Sans Arabic");
  EXPECT_EQ(w->PaintManager().GetFontInfo(7)->iSize, 20);
  EXPECT_TRUE(w->PaintManager().GetFontInfo(7)->bBold);
  EXPECT_EQ(w->PaintManager().GetDefaultFontInfo().sFontName, u"Noto Sans Arabic");
  // The skin defines no font 3, and setting the face must not create one.
  EXPECT_EQ(w->PaintManager().GetFontInfo(3), nullptr);
  // An empty face, as from a language file that names none, changes nothing.
  SetFontFace(w->PaintManager(), u"");
  EXPECT_EQ(w->PaintManager().GetFontInfo(0)->sFontName, u"Noto Sans Arabic");
}

}  // namespace
}  // namespace zorv
