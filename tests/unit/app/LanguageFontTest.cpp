// The language of the main window: applied at start and when the settings window asks, the control
// texts, widths and font face it gives, and the font table's fonts, installed at start and
// removed at exit.

#include <gtest/gtest.h>

#include <QWidget>

#include "MainWindowFixture.h"
#include "app/SettingWnd.h"
#include "skin/SkinTesting.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;

constexpr const char* kGerman =
    "[WindowName]\nWindowName=Zorv DE\n[FontName]\nFontName=DejaVu Sans\n"
    "[OthersUI]\nMacros=Makros\nDevice=Gerät\n[KeyboardUI]\nDevice=Tastatur\nZorv=Nicht\n"
    "[Keyboard]\nTip=Hinweis\nNoDevice=Kein Gerät\n"
    "[Controls]\nbtn_Mac=option,120\nlab_AppName=label,0\n";

void SetLanguageAndWait(CZorvMainWnd& w, const std::string& id) {
  w.Windows().SetLanguage(id);
  test::ProcessEvents();
}

class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(f.Folder() / "res/Language/lan_de.ini", kGerman);
    f.Open();
  }
  CZorvMainWnd& w() { return *f.window; }
  void SetLanguage(const std::string& id) {
    w().Windows().SetLanguage(id);
    test::ProcessEvents();
  }
  MainWindowFixture f;
};

TEST_F(Language, AnotherLanguageChangesTextsTitleWidthsAndFonts) {
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Macros");
  const int appNameWidth = f.Find(u"lab_AppName")->GetWidth();
  SetLanguage("LAN_DE");
  EXPECT_EQ(w().AppliedLanguage(), 4);
  EXPECT_EQ(f.settings().Int(setting::kLanguage), 4);
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Makros");
  // [OthersUI] comes before [KeyboardUI].
  EXPECT_EQ(test::TextOf(f.Find(u"btn_kb_main")), u"Gerät");
  EXPECT_EQ(w().GetWindowText(), u"Zorv DE");
  EXPECT_EQ(w().Tray().TrayIcon().GetTooltipText(), u"Zorv DE");
  EXPECT_EQ(w().Texts().keyboard.Text(u"Tip"), u"Hinweis");
  // The open connection box takes the new texts.
  EXPECT_EQ(w().Connection().ConnectionBoxText(), u"Kein Gerät");
  EXPECT_EQ(f.Find(u"btn_Mac")->GetWidth(), 120);
  EXPECT_LT(f.Find(u"lab_AppName")->GetWidth(), appNameWidth);  // sized to "Nicht"
  EXPECT_GT(f.Find(u"lab_AppName")->GetWidth(), 0);
  EXPECT_EQ(w().PaintManager().GetFontInfo(2)->sFontName, u"DejaVu Sans");
  EXPECT_EQ(w().PaintManager().GetFontInfo(2)->iSize, 18);
}

TEST_F(Language, TheLanguageInUseIsNotWrittenAgainButTextsAreReloaded) {
  SetLanguage("lan_de");
  f.settings().Write(setting::kLanguage, 9);
  SetLanguage("lan_de");
  EXPECT_EQ(f.settings().Int(setting::kLanguage), 9);
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Makros");
  // Not one of the 23: nothing at all.
  SetLanguage("lan_xx");
  EXPECT_EQ(w().AppliedLanguage(), 4);
  EXPECT_EQ(f.settings().Int(setting::kLanguage), 9);
}

TEST_F(Language, ATextTheLanguageLacksShowsInEnglish) {
  const std::string english =
      PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", "Keyboard", "ImportErr");
  ASSERT_FALSE(english.empty());
  SetLanguage("lan_fr");
  ASSERT_NE(Utf16ToUtf8(w().Texts().keyboard.Text(u"ImportErr")), english);
  // The German file has no "ImportErr": not the French text of before, but the English one.
  SetLanguage("lan_de");
  EXPECT_EQ(Utf16ToUtf8(w().Texts().keyboard.Text(u"ImportErr")), english);
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Makros");
}

TEST_F(Language, AMissingLanguageFileLeavesTheSkinTexts) {
  fs::remove(f.Folder() / "res/Language/lan_fr.ini");
  SetLanguage("lan_de");
  SetLanguage("lan_fr");
  EXPECT_EQ(w().AppliedLanguage(), 2);
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Macros");
  EXPECT_EQ(test::TextOf(f.Find(u"lab_AppName")), u"Zorv");
  EXPECT_EQ(w().GetWindowText(), u"Zorv DE");            // the window keeps its title
  EXPECT_EQ(w().Texts().keyboard.Text(u"Tip"), u"Hinweis");  // no [Keyboard] texts: the texts stay
}

// The texts every control of a window shows, by control.
std::map<CControlUI*, std::u16string> TextsOf(CPaintManagerUI& pm) {
  std::map<CControlUI*, std::u16string> texts;
  pm.GetRoot()->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        (*static_cast<std::map<CControlUI*, std::u16string>*>(data))[c] = c->GetText().str();
        return nullptr;
      },
      &texts, UIFIND_ALL);
  return texts;
}

TEST(LanguageInTheSettingsWindow, EveryLanguageIsChosenByMouseAndEveryWindowSpeaksIt) {
  MainWindowFixture f;
  f.Open();
  CZorvMainWnd& w = *f.window;
  SetLanguageAndWait(w, "lan_fr");
  const std::map<CControlUI*, std::u16string> french = TextsOf(w.PaintManager());
  QWidget* mainWidget = WidgetOfWindow(&w);
  const WId mainNative = mainWidget->winId();
  bool ran = false;
  test::WhenWindowShown(u"setting", [&](WindowImplBase& setting) {
    ran = true;
    // Opening the window leaves the main window's texts as they were.
    EXPECT_EQ(TextsOf(w.PaintManager()), french);
    auto* combo = ControlCast<CComboUI>(setting.PaintManager().FindControl(u"btn_language"));
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
      const std::string id = combo->GetItemAt(i)->GetName().ToUtf8();
      if (!test::ClickComboItem(combo, i)) {
        ADD_FAILURE() << id << " cannot be chosen with the mouse";
        break;
      }
      EXPECT_EQ(w.AppliedLanguage(), i) << id;
      EXPECT_EQ(f.settings().Int(setting::kLanguage), i) << id;
      // Both windows speak it: the main window's tab and the settings window's own texts.
      const fs::path file = f.Folder() / "res/Language" / (id + ".ini");
      EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")),
                CDuiString::FromUtf8(PrivateProfile::GetString(file, "OthersUI", "Macros")).str())
          << id;
      EXPECT_EQ(test::TextOf(setting.PaintManager().FindControl(u"opt_routine")),
                CDuiString::FromUtf8(PrivateProfile::GetString(file, "OthersUI", "General")).str())
          << id;
      // No window was made anew: the settings window is shown, in front of its owner.
      EXPECT_EQ(mainWidget->winId(), mainNative) << id;
      EXPECT_TRUE(setting.IsWindowVisible()) << id;
      EXPECT_TRUE(WidgetOfWindow(&setting)->isActiveWindow()) << id;
    }
    test::Click(setting.PaintManager().FindControl(u"btn_close"));
  });
  test::Click(f.Find(u"btn_set"));
  test::ProcessEvents();
  ASSERT_TRUE(ran);
  EXPECT_FALSE(IsWindow(FindWindow(u"setting", {})));
  // Closed: the main window keeps the last language chosen.
  const fs::path last = f.Folder() / "res/Language/lan_sl.ini";
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")),
            CDuiString::FromUtf8(PrivateProfile::GetString(last, "OthersUI", "Macros")).str());
}

TEST(FontTable, FontsOfTheTableAreInstalledAtStartAndRemovedAtExit) {
  const fs::path font = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-noto-core is not installed (scripts/setup installs it)";
  MainWindowFixture f;
  fs::create_directories(f.Folder() / "res/Font");
  fs::copy_file(font, f.Folder() / "res/Font/Shipped.ttf");
  // The second "A" is ignored; the element without "FontPath" ends the reading.
  test::WriteFileBytes(f.Folder() / "res/Language/ExFont.json", R"({"Font": [
      {"FontName": "A", "FontPath": "res/Font/Shipped.ttf"},
      {"FontName": "A", "FontPath": "res/Font/Missing.ttf"},
      {"FontName": "B", "FontPath": ")" + (f.Folder() / "res/Font/Shipped.ttf").string() +
                                                                    R"("},
      {"FontName": "C"},
      {"FontName": "D", "FontPath": "res/Font/Shipped.ttf"}]})");
  f.Open();
  const auto& fonts = f.window->InstalledFonts();
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_TRUE(fonts.contains(u"A"));
  EXPECT_TRUE(fonts.contains(u"B"));
  f.window->Tray().ExitApplication();
  EXPECT_TRUE(f.window->InstalledFonts().empty());
}

TEST(FontTable, ATableWithoutFontsOrWithBadFilesInstallsNothing) {
  for (const char* table : {R"({"Fonts": []})", R"({"Font": [{"FontName": "X", "FontPath": "nofile.ttf"}]})",
                            "not json", R"({"Font": 3})"}) {
    MainWindowFixture f;
    test::WriteFileBytes(f.Folder() / "res/Language/ExFont.json", table);
    f.Open();
    EXPECT_TRUE(f.window->InstalledFonts().empty()) << table;
    EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Macros") << table;
  }
}

}  // namespace
}  // namespace zorv
