// The settings window: what it shows from res/Set.ini, what each control writes there and
// tells the main window, the desktop-session start entry, and the "link_" buttons, which
// only ever hand an address or a document to the desktop's opener.

#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "OwnerWindowFixture.h"
#include "app/SettingWnd.h"
#include "platform/AtomicFile.h"
#include "platform/AutoStart.h"
#include "platform/DesktopServices.h"
#include "platform/PrivateProfile.h"
#include "ui/LanguageTexts.h"
#include "ui/ProgramWindows.h"

namespace zorv {
namespace {

// The opener's side: the values of every answer, by answer.
class Answers final : public SettingAnswers {
 public:
  void SetPowerSave(int choice) override { Add("power", choice); }
  void SetSleepTime(int minutes) override { Add("sleep", minutes); }
  void SetPowerDownTime(int minutes) override { Add("powerdown", minutes); }
  void SetLineRipple(int line, int ripple) override { Add("lineripple", line, ripple); }
  void SetLod(int index) override { Add("lod", index); }
  // The id is already a string, so it goes straight into the map; Add only takes numbers, which it
  // turns into text with std::to_string.
  void SetLanguage(const std::string& id) override { calls["language"].push_back(id); }
  void CheckUpdate() override { Add("update"); }
  void SettingClosed() override { Add("closed"); }
  void SetCloseOption(int choice) override { Add("option", choice); }
  void SetRemind(int remind) override { Add("remind", remind); }
  void SettingNotSaved(const WriteResult& failed) override { calls["notsaved"].push_back(failed.file.string()); }

  // Joins the values of one call with commas and appends them as one entry, so Add("lineripple",
  // 1, 0) stores "1,0". A call without values, as for "update" and "closed", still appends an
  // empty text, which is what lets Count tell how often they came.
  template <class... Values>
  void Add(const std::string& name, Values... values) {
    std::string text;
    ((text += (text.empty() ? "" : ",") + std::to_string(values)), ...);
    calls[name].push_back(text);
  }
  // The values of one answer in order ("1,0 1,1").
  std::string Of(const std::string& name) {
    // Reading through calls[name] creates an empty entry for an answer that never came. A check
    // that the whole map is empty therefore has to come before the first Of, Count or calls[...]
    // in a test.
    std::string all;
    for (const std::string& v : calls[name]) all += (all.empty() ? "" : " ") + v;
    return all;
  }
  size_t Count(const std::string& name) { return calls[name].size(); }
  // One list per answer, in the order of the calls. The order between different answers is not
  // kept.
  std::map<std::string, std::vector<std::string>> calls;
};

class SettingWindow : public test::OwnerWindowFixture {
 protected:
  // The hook takes the place of the desktop's opener and notes each target in opened. Files get
  // the prefix "file:", so a test can tell a document from an address by the text alone.
  void SetUp() override {
    OwnerWindowFixture::SetUp();
    SetDesktopOpenHookForTesting([this](const OpenTarget& t) {
      opened.push_back(t.kind == OpenTarget::Kind::Address ? t.address : "file:" + t.file.string());
      return true;
    });
  }
  // The window goes first, because it holds a pointer to answers, and pending events run while the
  // hook is still set. The hook captures this fixture, so it has to be cleared before the fixture
  // is gone. IsWindow covers tests that closed the window themselves or never set hwnd.
  void TearDown() override {
    if (IsWindow(hwnd)) CWindowWnd::FromHandle(hwnd)->DestroyWindow();
    test::ProcessEvents();
    SetDesktopOpenHookForTesting({});
    OwnerWindowFixture::TearDown();
  }
  // Programme folder and answers are set here whatever the caller passed; the other options are
  // the caller's. Values a test wants shown have to be in the settings file before this call. The
  // window is not deleted here: it ends through its handle, by a test's click or in TearDown.
  Setting& Open(Setting::Options options = {}) {
    options.programFolder = folder.path();
    options.answers = &answers;
    auto* window = new Setting(std::move(options));
    hwnd = window->Create(*owner, u"setting", kMainWindowStyle, 0);
    EXPECT_NE(hwnd, nullptr);
    // Controls are only handed out once the first layout is done, so tests don't click or read
    // controls that have no place yet.
    EXPECT_TRUE(test::WaitFor([&] { return window->PaintManager().IsFirstLayoutDone(); }));
    test::ProcessEvents();
    // Points into the window just made. After that window closes, C() must not be used until the
    // next Open has set pm again.
    pm = &window->PaintManager();
    return *window;
  }
  CControlUI* C(const char16_t* name) { return pm->FindControl(name); }
  // Reads the key back through PrivateProfile rather than from the window, so a test can tell what
  // was stored from what is merely shown.
  std::string Stored(const char* key) { return PrivateProfile::GetString(SettingsPath(), "Set", key); }
  // Types like a user: click into the edit, empty it so the new text does not join the old, type,
  // then Return to commit. The edit has to be on the tab that is showing, so callers switch to it
  // first.
  void Enter(const char16_t* edit, const std::u16string& text) {
    test::Click(C(edit));
    test::ProcessEvents();
    static_cast<CEditUI*>(C(edit))->SetText(u"");
    test::TypeText(C(edit), text);
    test::PressKey(*CWindowWnd::FromHandle(hwnd), Qt::Key_Return);
  }

  // Keeps its value after the window has closed, so it is tested with IsWindow before use.
  HWND hwnd = nullptr;
  CPaintManagerUI* pm = nullptr;
  std::vector<std::string> opened;
  Answers answers;
};

TEST_F(SettingWindow, OffersEveryLanguageTwoLiftOffHeightsAndLinks) {
  Open();
  auto* combo = ControlCast<CComboUI>(C(u"btn_language"));
  ASSERT_EQ(combo->GetCount(), 23);
  // The item names follow the index order of LanguageIndexToId, so a position in the list and a
  // language index are the same number; other tests here rely on 4 being lan_de.
  for (int i = 0; i < 23; ++i)
    EXPECT_EQ(combo->GetItemAt(i)->GetName(), CDuiString::FromUtf8(LanguageIndexToId(i)));
  const auto* lod = pm->GetOptionGroup(u"LODHeight");
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->size(), 2u);
  int links = 0;
  // Find gives a negative number when the text is absent, so the comparison adds 1 for a name
  // containing "link_" and 0 otherwise.
  for (CControlUI* c : pm->FindSubControlsByClass(nullptr, u"ButtonUI"))
    links += c->GetName().Find(u"link_") >= 0;
  EXPECT_GE(links, 1);
  auto* sleep = ControlCast<CSliderUI>(C(u"Slider_Sleep_Time"));
  EXPECT_EQ(sleep->GetMinValue(), 1);
  EXPECT_EQ(sleep->GetMaxValue(), 60);
}

TEST_F(SettingWindow, ShowsWhatTheSettingsFileHolds) {
  PrivateProfile::WriteString(SettingsPath(), "Set", "Language", "4");
  PrivateProfile::WriteString(SettingsPath(), "Set", "AutomaticallyOpenEn", "0");
  PrivateProfile::WriteString(SettingsPath(), "Set", "DpiPopEn", "1");
  // Above the slider's top value of 60, so the window shows 60. The file must still hold 75 at the
  // end: showing a clamped value is no reason to write it back.
  PrivateProfile::WriteString(SettingsPath(), "Set", "SleepTime", "75");
  PrivateProfile::WriteString(SettingsPath(), "Set", "PDTime", "45");
  PrivateProfile::WriteString(SettingsPath(), "Set", "LODHeight", "1");
  PrivateProfile::WriteString(SettingsPath(), "Set", "RippleCtrlEn", "1");
  Setting::Options options;
  // The close choice and the reminder come in through the options, not from the settings file
  // written above. 1 stands for Exit, 0 for Minimize.
  options.closeChoice = 1;
  options.remind = 0;
  // 0x107 is 263, yet the label below shows 7: only the low byte counts there.
  options.chargeCount = 0x107;
  Open(std::move(options));
  auto* language = ControlCast<CComboUI>(C(u"btn_language"));
  ASSERT_GE(language->GetCurSel(), 0);
  EXPECT_EQ(language->GetItemAt(language->GetCurSel())->GetName(), u"lan_de");
  EXPECT_FALSE(test::IsSelected(C(u"opt_automaticallyOpen")));
  // Starting hidden depends on starting with the desktop, which is stored as 0 above, so its box
  // cannot be used.
  EXPECT_FALSE(C(u"opt_automaticallyHide")->IsEnabled());
  EXPECT_TRUE(test::IsSelected(C(u"opt_dpipopck")));
  EXPECT_TRUE(test::IsSelected(C(u"opt_lightmode")));
  EXPECT_FALSE(test::IsSelected(C(u"Minimize")));
  EXPECT_TRUE(test::IsSelected(C(u"Exit")));
  EXPECT_FALSE(test::IsSelected(C(u"RemindAgain")));
  EXPECT_EQ(test::TextOf(C(u"ChargeCntLabel")), u"7");
  EXPECT_FALSE(C(u"setting_red_point")->IsVisible());
  // The mouse's settings as stored (a sleep time beyond the range at its end).
  EXPECT_EQ(test::TextOf(C(u"Edit_Sleep_Time")), u"60");
  EXPECT_EQ(ControlCast<CSliderUI>(C(u"Slider_Sleep_Time"))->GetValue(), 60);
  EXPECT_EQ(test::TextOf(C(u"Value_PD_Time")), u"45");
  EXPECT_TRUE(test::IsSelected(C(u"LODHeight_High")));
  EXPECT_TRUE(test::IsSelected(C(u"RippleControlEn")));
  EXPECT_FALSE(test::IsSelected(C(u"StraightLineCorrection")));
  // Filling the window told nothing and wrote nothing.
  test::ProcessEvents();
  // Works because nothing has looked up an answer yet; a lookup would have added an empty entry to
  // the map.
  EXPECT_TRUE(answers.calls.empty());
  EXPECT_EQ(Stored("SleepTime"), "75");
}

TEST_F(SettingWindow, ControlTextsComeFromTheWindowsOwnTable) {
  Setting::Options options;
  options.texts = {{u"general", u"Allgemein"}, {u"About", u"Über"}};
  Open(std::move(options));
  EXPECT_EQ(test::TextOf(C(u"opt_routine")), u"Allgemein");  // keys compared ignoring case
  EXPECT_EQ(test::TextOf(C(u"opt_about")), u"Über");
  EXPECT_EQ(test::TextOf(C(u"opt_more")), u"Mouse");  // no text: the skin's own
}

TEST_F(SettingWindow, SleepAndPowerDownTimesAreClampedStoredAndSent) {
  Open();
  // The time edits are on this tab, and Enter clicks into them.
  test::Click(C(u"opt_more"));
  test::ProcessEvents();
  // The field stored is the expected result everywhere: in the file, the edit, the slider, the
  // label beside it and the answer sent.
  struct Case {
    const char16_t* edit;
    std::u16string text;
    const char* key;
    std::string stored;
    const char* answer;
  };
  // Sleep time runs from 1 to 60 and power-down time from 1 to 120. So 0 becomes 1, 75 becomes 60,
  // 500 becomes 120, and 25 stays as typed.
  for (const Case& c : {Case{u"Edit_Sleep_Time", u"0", "SleepTime", "1", "sleep"},
                        Case{u"Edit_Sleep_Time", u"75", "SleepTime", "60", "sleep"},
                        Case{u"Edit_Sleep_Time", u"25", "SleepTime", "25", "sleep"},
                        Case{u"Edit_PD_Time", u"500", "PDTime", "120", "powerdown"},
                        Case{u"Edit_PD_Time", u"0", "PDTime", "1", "powerdown"}}) {
    SCOPED_TRACE(CDuiString(c.text).ToUtf8());
    // Without this, the last answer checked below could be one left from the previous case.
    answers.calls.clear();
    Enter(c.edit, c.text);
    EXPECT_EQ(Stored(c.key), c.stored);
    EXPECT_EQ(test::TextOf(C(c.edit)), CDuiString::FromUtf8(c.stored).str());
    const bool sleep = std::string(c.answer) == "sleep";
    EXPECT_EQ(ControlCast<CSliderUI>(C(sleep ? u"Slider_Sleep_Time" : u"Slider_PD_Time"))->GetValue(),
              std::stoi(c.stored));
    EXPECT_EQ(test::TextOf(C(sleep ? u"Value_Sleep_Time" : u"Value_PD_Time")),
              CDuiString::FromUtf8(c.stored).str());
    // Stops the test when nothing was sent, since back() on an empty list is undefined. Only the
    // last answer is compared, so the number of answers is left open here.
    ASSERT_FALSE(answers.calls[c.answer].empty());
    EXPECT_EQ(answers.calls[c.answer].back(), c.stored);
  }
}

TEST_F(SettingWindow, ATimeSliderDragIsStoredOnceWhenReleasedAndSentOnce) {
  Open();
  test::Click(C(u"opt_more"));
  test::ProcessEvents();
  struct Case {
    const char16_t* slider;
    const char16_t* edit;
    const char* key;
    const char* answer;
    int to;
  };
  // Count the whole-file writes of Set.ini.
  int writes = 0;
  const std::filesystem::path settings = SettingsPath();
  // Counts writes whose target is Set.ini and ignores other files. Returning true lets the write
  // go on, which the stored values checked below depend on.
  SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) {
    if (target == settings) ++writes;
    return true;
  });
  for (const Case& c :
       {Case{u"Slider_Sleep_Time", u"Edit_Sleep_Time", "SleepTime", "sleep", 40},
        Case{u"Slider_PD_Time", u"Edit_PD_Time", "PDTime", "powerdown", 90}}) {
    SCOPED_TRACE(c.key);
    auto* slider = ControlCast<CSliderUI>(C(c.slider));
    writes = 0;
    // Moves towards c.to in several steps, so a write for each step would show up as a count above
    // 1.
    test::DragSlider(slider, c.to, 4);
    // Every step shows at once; the file is written once, when the slider is let go.
    EXPECT_EQ(writes, 1);
    // The expected value is read from the slider instead of taken from c.to, so the test holds
    // even if the drag ends on a neighbouring value.
    const std::string value = std::to_string(slider->GetValue());
    EXPECT_EQ(Stored(c.key), value);
    EXPECT_EQ(test::TextOf(C(c.edit)), CDuiString::FromUtf8(value).str());
    // The answers are not cleared between the cases. The count still starts at zero for each,
    // because the two sliders send under different names.
    ASSERT_EQ(answers.Count(c.answer), 1u);
    EXPECT_EQ(answers.calls[c.answer][0], std::to_string(slider->GetValue()));

    // A second drag: written once more and sent (a busy keyboard keeps what it is sent).
    test::DragSlider(slider, 10, 2);
    // The counter runs on from the first drag: 1 plus this one.
    EXPECT_EQ(writes, 2);
    const std::string busyValue = std::to_string(slider->GetValue());
    EXPECT_EQ(Stored(c.key), busyValue);
    EXPECT_EQ(answers.Count(c.answer), 2u);

    // The same value entered in the edit: sent, nothing new to write.
    Enter(c.edit, CDuiString::FromUtf8(busyValue).str());
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(answers.Count(c.answer), 3u);
  }
  // The hook refers to the local variables writes and settings, so it must not outlive this test.
  SetAtomicWriteHookForTesting({});
}

TEST_F(SettingWindow, StartWithTheDesktopKeepsTheEntryAndItsSilentArgument) {
  PrivateProfile::WriteString(SettingsPath(), "Set", "AutomaticallyOpenEn", "0");
  PrivateProfile::WriteString(SettingsPath(), "Set", "AutomaticallyHideEn", "0");
  Open();
  // The entry quotes the program path. An argument follows as a quoted word of its own, as the
  // check with "-silent" shows.
  const std::string program = "\"" + ProgramFile().string() + "\"";
  test::Click(C(u"opt_automaticallyOpen"));
  EXPECT_EQ(ReadAutoStartExec("Zorv"), program);
  EXPECT_EQ(Stored("AutomaticallyOpenEn"), "1");
  EXPECT_TRUE(C(u"opt_automaticallyHide")->IsEnabled());

  // Possible only after the click above, which enabled this box.
  test::Click(C(u"opt_automaticallyHide"));
  EXPECT_TRUE(test::IsSelected(C(u"opt_automaticallyHide")));
  EXPECT_EQ(ReadAutoStartExec("Zorv"), program + " \"-silent\"");
  EXPECT_EQ(Stored("AutomaticallyHideEn"), "1");

  // Turning it off removes the entry and turns starting hidden off with it.
  test::Click(C(u"opt_automaticallyOpen"));
  EXPECT_FALSE(std::filesystem::exists(AutoStartEntry()));
  EXPECT_FALSE(test::IsSelected(C(u"opt_automaticallyHide")));
  EXPECT_FALSE(C(u"opt_automaticallyHide")->IsEnabled());
  EXPECT_EQ(Stored("AutomaticallyOpenEn"), "0");
  EXPECT_EQ(Stored("AutomaticallyHideEn"), "0");
}

TEST_F(SettingWindow, AStartEntryThatCannotBeWrittenLeavesTheBoxesAsTheyAreAndSaysSo) {
  PrivateProfile::WriteString(SettingsPath(), "Set", "AutomaticallyOpenEn", "0");
  // SoftName is the name the start entry is kept under. One with path parts would lead out of the
  // autostart folder, and SetAutoStart answers it with 0.
  PrivateProfile::WriteString(SettingsPath(), "Set", "SoftName", "../../.profile");
  Setting::Options options;
  options.texts = {{u"Tip", u"Hinweis"}, {u"StartEntryFailed", u"Kein Starteintrag"}};
  Open(std::move(options));
  std::string told;
  // Has to be in place before the click, because it reads and closes the box which that click
  // brings up.
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    // The title is checked first. If it is wrong, told gets a text that cannot match, so a single
    // comparison below covers both title and message.
    told = test::TextOf(box.PaintManager().FindControl(u"MessageTitle")) == u"Hinweis"
               ? CDuiString(test::TextOf(box.PaintManager().FindControl(u"MessageText"))).ToUtf8()
               : "another title";
    box.Close(0);
  });
  test::Click(C(u"opt_automaticallyOpen"));
  test::ProcessEvents();
  EXPECT_EQ(told, "Kein Starteintrag");
  EXPECT_FALSE(test::IsSelected(C(u"opt_automaticallyOpen")));
  EXPECT_FALSE(C(u"opt_automaticallyHide")->IsEnabled());
  EXPECT_EQ(Stored("AutomaticallyOpenEn"), "0");
  // The folder itself is missing too, so the refused name left nothing behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "config" / "autostart"));

  // Turned on while it can be written, then the name goes bad: starting hidden cannot be
  // added to the entry either, and the box stays off.
  PrivateProfile::WriteString(SettingsPath(), "Set", "SoftName", "Zorv");
  test::Click(C(u"opt_automaticallyOpen"));
  // Without this the second half would prove nothing: a box that is disabled also stays off when
  // clicked.
  ASSERT_TRUE(test::IsSelected(C(u"opt_automaticallyOpen")));
  // Changed while the window is open. The next click fails because of it, so the name is read
  // again at each change and not kept from the opening.
  PrivateProfile::WriteString(SettingsPath(), "Set", "SoftName", "");
  told.clear();
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    told = "told";
    box.Close(0);
  });
  test::Click(C(u"opt_automaticallyHide"));
  test::ProcessEvents();
  EXPECT_EQ(told, "told");
  EXPECT_FALSE(test::IsSelected(C(u"opt_automaticallyHide")));
  EXPECT_EQ(Stored("AutomaticallyHideEn"), "0");
  // The entry written before the name changed is still there, without the silent argument.
  EXPECT_EQ(ReadAutoStartExec("Zorv"), "\"" + ProgramFile().string() + "\"");
}

TEST_F(SettingWindow, SetAutoStartReportsWhatItDid) {
  // The same call gives -1 here, where there is no entry to remove, and 1 further down, after an
  // entry was written. 0 means that the entry could not be written.
  EXPECT_EQ(SetAutoStart(false, "Zorv", false), -1);
  EXPECT_EQ(SetAutoStart(true, "Zorv", true), 1);
  EXPECT_NE(ReadAutoStartExec("Zorv").find("\"-silent\""), std::string::npos);
  EXPECT_EQ(SetAutoStart(false, "Zorv", false), 1);
  EXPECT_EQ(SetAutoStart(true, "../../.profile", false), 0);
  EXPECT_EQ(SetAutoStart(true, "", false), 0);
}

TEST_F(SettingWindow, ToggleOptionsAreStored) {
  PrivateProfile::WriteString(SettingsPath(), "Set", "DpiPopEn", "1");
  PrivateProfile::WriteString(SettingsPath(), "Set", "OverallLightControlEn", "0");
  Open();
  test::Click(C(u"opt_dpipopck"));
  EXPECT_EQ(Stored("DpiPopEn"), "0");
  test::Click(C(u"opt_more"));
  test::ProcessEvents();
  test::Click(C(u"opt_lightmode"));
  EXPECT_EQ(Stored("OverallLightControlEn"), "1");
  // Back on the general tab the options show what was chosen.
  test::Click(C(u"opt_routine"));
  test::ProcessEvents();
  EXPECT_FALSE(test::IsSelected(C(u"opt_dpipopck")));
  EXPECT_TRUE(C(u"opt_dpipopck")->IsVisible());
}

// A value the settings file cannot keep is told to the opener (which shows the save-failure
// box), naming the file; the mouse's values are told by the mouse, which stores them too.
TEST_F(SettingWindow, AValueTheFileCannotKeepIsTold) {
  Open();
  // Set only after Open, so that opening the window is not affected. From here each atomic write
  // fails with EACCES, whatever the file or stage.
  SetAtomicWriteErrorsForTesting([](const std::filesystem::path&, AtomicWriteStage) { return EACCES; });
  test::Click(C(u"opt_dpipopck"));
  test::Click(C(u"opt_more"));
  test::ProcessEvents();
  test::Click(C(u"opt_lightmode"));
  test::Click(C(u"intell_save_power"));
  SetAtomicWriteErrorsForTesting({});
  // The path appears twice, once for opt_dpipopck and once for opt_lightmode. The third click adds
  // no entry here, as its value goes out only as the "power" answer.
  EXPECT_EQ(answers.Of("notsaved"), SettingsPath().string() + " " + SettingsPath().string());
  EXPECT_EQ(answers.Of("power"), "1");
}

TEST_F(SettingWindow, MouseOptionsAreStoredAndSent) {
  // Starts from the other height, so the click on LODHeight_High further down is a real change.
  PrivateProfile::WriteString(SettingsPath(), "Set", "LODHeight", "0");
  Open();
  test::Click(C(u"opt_more"));
  test::ProcessEvents();
  test::Click(C(u"intell_save_power"));
  EXPECT_EQ(Stored("SavePowerSelect"), "1");
  EXPECT_EQ(answers.Of("power"), "1");
  test::Click(C(u"StraightLineCorrection"));
  EXPECT_EQ(Stored("StraightLineCorrectEn"), "1");
  EXPECT_EQ(Stored("RippleCtrlEn"), "0");
  test::Click(C(u"RippleControlEn"));
  // Both boxes travel in one answer, line correction first. The first click sends 1,0 and the
  // second 1,1, so changing one box repeats the state of the other.
  EXPECT_EQ(answers.Of("lineripple"), "1,0 1,1");
  test::Click(C(u"LODHeight_High"));
  EXPECT_EQ(Stored("LODHeight"), "1");
  EXPECT_EQ(answers.Of("lod"), "1");
}

TEST_F(SettingWindow, CloseChoiceAndReminderGoToTheMainWindow) {
  Setting::Options options;
  options.closeChoice = 0;
  options.remind = 1;
  Open(std::move(options));
  test::Click(C(u"Exit"));
  // Minimize and Exit exclude each other: choosing one clears the other without a click on it.
  EXPECT_TRUE(test::IsSelected(C(u"Exit")));
  EXPECT_FALSE(test::IsSelected(C(u"Minimize")));
  test::Click(C(u"Minimize"));
  // Two entries, one per click and in click order: 1 for Exit, then 0 for Minimize.
  EXPECT_EQ(answers.Of("option"), "1 0");
  test::Click(C(u"RemindAgain"));  // unchecks it
  test::ProcessEvents();
  test::Click(C(u"RemindAgain"));  // checks it again
  test::ProcessEvents();
  EXPECT_EQ(answers.Of("remind"), "0 1");
}

TEST_F(SettingWindow, ChoosingALanguageSendsItsId) {
  Open();
  // The list is addressed by position, but the answer carries the id, so the receiver need not
  // know the order of the list.
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_language")), 4);
  EXPECT_EQ(answers.Of("language"), "lan_de");
}

TEST_F(SettingWindow, LinkButtonsOpenOnlyAddressesAndDocuments) {
  test::WriteFileBytes(folder / "Manual.pdf", "%PDF");
  // A file that exists and, after the chmod, can be run. It is therefore refused for what it is,
  // not because it is missing.
  test::WriteFileBytes(folder / "evil.sh", "#!/bin/sh\n");
  ::chmod((folder / "evil.sh").c_str(), 0755);
  // A button's name is also its key in the "Set" section. The relative name is looked up in the
  // program folder, which Open sets to the test's folder.
  PrivateProfile::WriteString(SettingsPath(), "Set", "link_manual", "Manual.pdf");
  Open();
  test::Click(C(u"opt_about"));
  test::ProcessEvents();
  test::Click(C(u"link_manual"));
  test::Click(C(u"link_support"));
  EXPECT_EQ(opened, (std::vector<std::string>{"file:" + (folder / "Manual.pdf").string(),
                                              "https://zorv.example.org/support"}));
  // A program, a handler scheme or a missing key never reach the opener, and the user is told
  // that the link was not opened.
  opened.clear();
  // Written while the window is open and effective at the next click, so the target is read per
  // click and not when the window is filled.
  PrivateProfile::WriteString(SettingsPath(), "Set", "link_manual", "evil.sh");
  PrivateProfile::WriteString(SettingsPath(), "Set", "link_support", "x-run:calc");
  // The answer has to be arranged before the click that brings up the box. The box must name the
  // refused target and offer one button, since there is nothing to decide.
  const auto refused = [&](const char16_t* link, const std::u16string& target) {
    test::AnsweredBox seen;
    test::AnswerMessageBox(true, &seen);
    test::Click(C(link));
    test::ProcessEvents();
    EXPECT_TRUE(seen.shown) << CDuiString(link).ToUtf8();
    EXPECT_NE(seen.text.find(target), std::u16string::npos) << CDuiString(seen.text).ToUtf8();
    EXPECT_EQ(seen.buttons.size(), 1u);
  };
  refused(u"link_manual", u"evil.sh");
  refused(u"link_support", u"x-run:calc");
  PrivateProfile::DeleteKey(SettingsPath(), "Set", "link_manual");
  refused(u"link_manual", u"");
  EXPECT_TRUE(opened.empty());
  // A refused link leaves the settings window open.
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(SettingWindow, CloseAndUpdateButtonsTellTheMainWindowAndClose) {
  Open();
  test::Click(C(u"btn_close"));
  test::ProcessEvents();
  EXPECT_EQ(answers.Count("closed"), 1u);
  EXPECT_FALSE(IsWindow(hwnd));

  // A new window, with hwnd and pm set again, while answers keeps counting. That is why "closed"
  // is expected to reach 2 below.
  Open();
  test::Click(C(u"opt_about"));
  test::ProcessEvents();
  test::Click(C(u"btn_update"));
  test::ProcessEvents();
  EXPECT_EQ(answers.Count("update"), 1u);
  EXPECT_FALSE(IsWindow(hwnd));
  // Closed by the update button too, the main window hears of it (its overlay and texts).
  EXPECT_EQ(answers.Count("closed"), 2u);
}

TEST_F(SettingWindow, RunsModallyUntilClosed) {
  // Registered before the call below, which returns only when the window has closed; without this
  // click the test would wait for ever.
  test::WhenWindowShown(u"setting",
                        [](WindowImplBase& w) { test::Click(w.PaintManager().FindControl(u"btn_close")); });
  // Filled by hand because the fixture's own Open does not run the window modally. hwnd stays
  // null, so TearDown has no window to destroy.
  Setting::Options options;
  options.programFolder = folder.path();
  options.answers = &answers;
  Setting::Open(*owner, std::move(options));
  test::ProcessEvents();
  EXPECT_EQ(FindWindow(u"setting", {}), nullptr);
  EXPECT_EQ(answers.Count("closed"), 1u);
}

}  // namespace
}  // namespace zorv
