// Settings the user changes while res/Set.ini or the keyboard's data folder may not be written
// (as an unprivileged user meets a read-only configuration): every change that is not kept is
// told by the save-failure box naming the file and by the page's outcome line ("Not saved"),
// none says "Saved", and the screen keeps what the files keep (a rename that failed shows the
// old name).

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "keyboard/KBSetPopup.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

class Program {
 public:
  ~Program() { SetAtomicWriteErrorsForTesting({}); }
  CZorvMainWnd& w() { return *f.window; }
  void Start() {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    ASSERT_TRUE(Idle());
    test::ProcessEvents(20);
  }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  CControlUI* Keyboard(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  std::string English(const char* section, const char* key) {
    return PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", section, key, "");
  }
  // The outcome line shown on the keyboard page (a failure's, or a success's).
  std::string ResultLine() {
    for (const char16_t* name : {u"apply_failed", u"apply_result"}) {
      CControlUI* bar = Keyboard(name);
      if (bar != nullptr && bar->IsVisible()) return Utf16ToUtf8(test::TextOf(bar));
    }
    return {};
  }
  // The profile panel open on the second profile.
  void OpenProfiles() {
    test::Click(Keyboard(u"DefaultProfile1"));
    ASSERT_TRUE(Idle());
  }
  // A value entered in the sleep-time window opened from the keyboard page.
  void EnterSleepTime(const char16_t* minutes) {
    test::Click(f.Find(u"KbSet"));
    test::ProcessEvents();
    auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
    ASSERT_NE(flyout, nullptr);
    auto* edit = ControlCast<CEditUI>(flyout->PaintManager().FindControl(u"Edit_Sleep_Time"));
    test::Click(edit);
    edit->SetText(u"");
    test::TypeText(edit, minutes);
    test::PressKey(*flyout, Qt::Key_Return);
    test::PressAt(w(), {10, 300});
    test::ReleaseAt(w(), {10, 300});
  }
  std::vector<std::string> ProfileNames() {
    std::vector<std::string> names;
    for (const ProfileRecord& p : w().Keyboard().Profiles().Profiles()) names.push_back(p.displayName);
    return names;
  }
  std::string ShownProfileName(int row) {
    auto* list = ControlCast<CListUI>(Keyboard(u"list_KBSet_ProfileVal"));
    if (list == nullptr || row >= list->GetCount()) return {};
    CControlUI* label = w().PaintManager().FindSubControlByName(list->GetItemAt(row), kb_set::kProfileRowName);
    return label != nullptr ? Utf16ToUtf8(test::TextOf(label)) : std::string();
  }

  test::MainWindowFixture f;
};

TEST(SettingsNotKeptRoad, EveryChangeThatIsNotKeptIsToldAndNoneSaysSaved) {
  struct Case {
    const char* name;
    const char* file;  // the file refused, and named by the box
    std::function<void(Program&)> prepare;  // while the files may be written
    std::function<void(Program&)> act;
    std::function<void(Program&)> check;  // what the screen keeps
  };
  const Case cases[] = {
      {"sleep time", "Set.ini", [](Program&) {}, [](Program& p) { p.EnterSleepTime(u"17"); },
       [](Program& p) {
         // The keyboard has it; the file could not keep it, and the line says so.
         EXPECT_TRUE(test::WaitFor([&] { return p.f.keyboard->State().sleepSeconds == 17 * 60; }, 10000));
         EXPECT_NE(p.f.settings().Int(setting::kSleepTime), 17);
       }},
      {"profile add", "KeyboardA", [](Program& p) { p.OpenProfiles(); },
       [](Program& p) { test::Click(p.Keyboard(u"Btn_AddProfile")); },
       [](Program& p) { EXPECT_EQ(p.w().Keyboard().Profiles().ProfileCount(), 2); }},
      {"profile rename", "DeviceFeature.ini", [](Program& p) { p.OpenProfiles(); },
       [](Program& p) {
         auto* list = ControlCast<CListUI>(p.Keyboard(u"list_KBSet_ProfileVal"));
         ASSERT_NE(list, nullptr);
         test::Click(p.w().PaintManager().FindSubControlByName(list->GetItemAt(1), u"RenameProfile"));
         auto* edit = ControlCast<CEditUI>(p.Keyboard(u"RenameAddProfileEdit"));
         ASSERT_NE(edit, nullptr);
         edit->SetText(u"");
         test::TypeText(edit, u"Renamed");
         test::PressKey(p.w(), Qt::Key_Return);
       },
       [](Program& p) {
         EXPECT_NE(p.ProfileNames()[1], "Renamed");
         EXPECT_NE(p.ShownProfileName(1), "Renamed");
         // Still so when the list is filled again.
         p.w().Pages().OwnKeyboardPage()->Panel().FillProfileList();
         EXPECT_NE(p.ShownProfileName(1), "Renamed");
       }},
      {"profile delete", "KeyboardA",
       [](Program& p) {
         p.OpenProfiles();
         test::Click(p.Keyboard(u"Btn_AddProfile"));
         ASSERT_EQ(p.w().Keyboard().Profiles().ProfileCount(), 3);
       },
       [](Program& p) {
         test::AnswerMessageBox(true);
         auto* list = ControlCast<CListUI>(p.Keyboard(u"list_KBSet_ProfileVal"));
         ASSERT_NE(list, nullptr);
         test::Click(p.w().PaintManager().FindSubControlByName(list->GetItemAt(2), u"DeleteProfile"));
       },
       [](Program& p) { EXPECT_EQ(p.w().Keyboard().Profiles().ProfileCount(), 3); }},
      {"language", "Set.ini", [](Program&) {}, [](Program& p) { p.w().Windows().SetLanguage("lan_de"); },
       [](Program& p) { EXPECT_NE(p.f.settings().Int(setting::kLanguage), *LanguageIdToIndex("lan_de")); }},
      {"skin", "Set.ini", [](Program&) {}, [](Program& p) { test::Click(p.f.Find(u"ChangeSkin")); },
       [](Program& p) { EXPECT_EQ(p.f.settings().Text(setting::kResPath), "res/SkinDark"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    p.Start();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    c.prepare(p);
    ASSERT_TRUE(p.Idle());
    test::ProcessEvents(20);
    test::TakeMessageBoxes();
    p.f.boxes.clear();
    const std::string refused = c.file;
    SetAtomicWriteErrorsForTesting([refused](const fs::path& target, AtomicWriteStage) {
      return target.string().find(refused) != std::string::npos ? EACCES : 0;
    });
    c.act(p);
    ASSERT_TRUE(p.Idle());
    test::ProcessEvents(20);
    ASSERT_TRUE(p.Idle());

    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.file), std::string::npos) << boxes[0];
    // Told in the language shown (German once the language change is in), the line too.
    const auto said = [&](const char* key) {
      return std::vector<std::string>{
          p.English("Messages", key),
          PrivateProfile::GetString(p.f.Folder() / "res/Language/lan_de.ini", "Messages", key, "")};
    };
    const std::vector<std::string> why = said("SaveWhyReadOnly");
    EXPECT_TRUE(boxes[0].find(why[0]) != std::string::npos || boxes[0].find(why[1]) != std::string::npos) << boxes[0];
    const std::string line = p.ResultLine();
    const std::vector<std::string> notSaved = said("SaveFailedTitle");
    EXPECT_TRUE(line == notSaved[0] || line == notSaved[1]) << line;
    c.check(p);
    SetAtomicWriteErrorsForTesting({});
  }
}

}  // namespace
}  // namespace zorv
