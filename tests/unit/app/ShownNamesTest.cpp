// What the pages call keys, functions and profiles. Every special function and every mouse
// function has its text in each of the 23 language files, and the keyboard page shows those
// texts: in the grid of special functions, on a key that carries a function, and for a new
// profile. A key is called the same on its own cap and on a key that carries it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "MainWindowFixture.h"
#include "SkinDriver.h"
#include "app/MainWindow.h"
#include "keyboard/KeyboardPage.h"
#include "keys/KeyNames.h"
#include "mouse/MouseConfigModel.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

const fs::path kLanguages = fs::path(ZORV_SOURCE_DIR) / "res" / "Language";

// Languages written in a script of their own: there a function left in English is plainly
// untranslated.
bool OwnScript(const std::string& id) {
  static const std::set<std::string> ids = {"lan_cn", "lan_cntw", "lan_jp", "lan_kr", "lan_ru", "lan_ar", "lan_th"};
  return ids.contains(id);
}
// Names that read the same in every language.
bool SameEverywhere(std::string_view english) { return english == "Fn" || english == "DPI +" || english == "DPI -"; }

TEST(ShownNames, EveryFunctionHasItsTextInEveryLanguageFile) {
  const LanguageTexts english = LoadLanguageTexts(kLanguages / "lan_en.ini");
  struct Function {
    const TextTable LanguageTexts::*table;
    std::string name;
  };
  std::vector<Function> functions;
  for (const FixedKeyNameRow& row : FixedKeyNameRows())
    functions.push_back({&LanguageTexts::keyNames, std::string(row.displayName)});
  for (const auto& [code, name] : DefaultMouseKeyNames()) functions.push_back({&LanguageTexts::mouseUI, name.text});
  for (int i = 0; i < kLanguageCount; ++i) {
    const std::string id = LanguageIndexToId(i);
    // The file's own entries, without the English ones a running program adds.
    const LanguageTexts texts = LoadLanguageTexts(kLanguages / (id + ".ini"));
    for (const Function& f : functions) {
      const std::u16string key = Utf8ToUtf16(f.name);
      const std::u16string* text = (texts.*f.table).Find(key);
      ASSERT_NE(text, nullptr) << id << ".ini has no text for " << f.name;
      EXPECT_FALSE(text->empty()) << id << ".ini " << f.name;
      const std::u16string englishText = (english.*f.table).Text(key);
      if (OwnScript(id) && !SameEverywhere(Utf16ToUtf8(englishText))) {
        EXPECT_NE(*text, englishText) << id << ".ini leaves " << f.name << " in English";
      }
    }
    EXPECT_NE(texts.keyNames.Find(u"ProfileNumber"), nullptr) << id;
  }
}

class ShownNamesPage : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.settings().Write(setting::kLanguage, GetParam());
    f.Open();
    Idle();
    texts = LoadLanguageTexts(LanguageFilePath(f.Folder(), GetParam()));
  }
  void Idle() { ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000)); }
  CControlUI* Find(const char16_t* name) { return FindKeyboardControl(f.window->PaintManager(), name); }
  std::u16string Shown(std::string_view name) { return Utf8ToUtf16(ShownKeyName(texts.keyNames, name)); }

  test::MainWindowFixture f;
  LanguageTexts texts;
};

TEST_P(ShownNamesPage, FunctionsKeysAndNewProfilesShowTheLanguagesNames) {
  test::Click(Find(u"btn_KBKey_A"));
  test::Click(Find(u"opt_KBSet_Special"));
  for (const FixedKeyNameRow& row : FixedKeyNameRows()) {
    const std::u16string wanted = *texts.keyNames.Find(Utf8ToUtf16(std::string(row.displayName)));
    EXPECT_EQ(test::TextOf(Find(Utf8ToUtf16(std::string(row.itemName)).c_str())), wanted) << row.itemName;
  }
  // A key given a function shows the function's text, in its tip as well.
  test::Click(Find(u"ItemValue0xE9_VolAdd"));
  Idle();
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_A")), Shown("VolAdd"));
  EXPECT_EQ(f.window->Keyboard().Model().slotMaps[0].at("btn_KBKey_A").keyCode, 233);

  // Escape is called alike on its own cap and on "A" when "A" plays it.
  test::Click(Find(u"btn_KBKey_A"));
  test::Click(Find(u"opt_KBSet_SoftKb"));
  EXPECT_EQ(test::TextOf(Find(u"ItemValue0x29_Escape")), u"Esc");
  test::Click(Find(u"ItemValue0x29_Escape"));
  Idle();
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_Esc")), u"Esc");
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_A")), u"Esc");

  // A new profile is named by the language: the sample has two, so it is the third.
  test::Click(Find(u"DefaultProfile0"));
  test::Click(Find(u"Btn_AddProfile"));
  const auto& profiles = f.window->Keyboard().Profiles().Profiles();
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(Utf8ToUtf16(profiles.back().displayName), Utf8ToUtf16(ProfileNumberText(texts.keyNames, 3)));
}

INSTANTIATE_TEST_SUITE_P(ChineseAndEnglish, ShownNamesPage, ::testing::Values(0, 1));

}  // namespace
}  // namespace zorv
