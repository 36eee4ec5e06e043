// Windows: input messages reaching HandleCustomMessage before the controls, the caption,
// the control-text source, fonts, the skin reader, menus and the tray icon.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "LogCapture.h"
#include "SkinDriver.h"
#include "TempDir.h"

namespace zorv {
namespace {

using ::testing::HasSubstr;

// The skin most tests here share. The bar is 40 high, the same as the caption strip, so title and
// barbtn lie inside the caption while btn and plain lie below it. The text "Apply" on btn doubles
// as the key looked up in the text source tests.
constexpr const char16_t* kSkin =
    uR"(<Window size="300,200" caption="0,0,0,40"><VerticalLayout name="root">
  <HorizontalLayout name="bar" height="40"><Label name="title" text="Title"/><Button name="barbtn" width="40"/></HorizontalLayout>
  <Button name="btn" height="30" text="Apply"/>
  <Label name="plain" text="Plain"/>
</VerticalLayout></Window>)";

TEST(WindowInput, MouseMessagesReachTheWindowFirstAndCanBeSwallowed) {
  auto w = test::ShowSkinWindow(kSkin);
  bool swallow = true;
  // The hook captures swallow by reference, so changing the flag further down changes the answer
  // without installing a new hook. It marks only presses and releases as handled; moves still pass
  // on to the controls.
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    handled = swallow && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP);
    return 0;
  };
  CControlUI* btn = w->Find(u"btn");
  w->ClearNotes();
  // Both records are emptied here because showing the window may already have filled them. The
  // count of exactly one press below depends on it.
  w->messages.clear();
  test::Click(btn);
  // An ASSERT, not an EXPECT, since the next line takes element 0 and would read past the end of
  // an empty list.
  ASSERT_EQ(w->MessagesOf(WM_LBUTTONDOWN).size(), 1u);
  const auto down = w->MessagesOf(WM_LBUTTONDOWN)[0];
  // The message packs the client position into lParam, x in the low word and y in the high word.
  // The point has to be the centre of the button and has to resolve to that same button, so a
  // window can find out what was hit before the controls know of it.
  EXPECT_EQ((POINT{GET_X_LPARAM(down.lParam), GET_Y_LPARAM(down.lParam)}), test::CenterOf(btn));
  EXPECT_EQ(w->PaintManager().FindControl(POINT{GET_X_LPARAM(down.lParam), GET_Y_LPARAM(down.lParam)}), btn);
  EXPECT_FALSE(w->MessagesOf(WM_MOUSEMOVE).empty());
  // The press was recorded and yet no click was notified: messages are noted even when the hook
  // handles them, and a handled press or release does not get as far as the button.
  EXPECT_EQ(w->NoteLog(), "");
  swallow = false;
  test::Click(btn);
  EXPECT_EQ(w->NoteLog(), "click:btn");
}

TEST(WindowInput, KeysGoToTheWindowThenToTheFocusedControl) {
  auto w = test::ShowSkinWindow(kSkin);
  bool swallowEnter = true;
  // Both keys that can press a button are held back, Return and Space, and the flag is captured by
  // reference so that it can be lifted later.
  w->onMessage = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    handled = swallowEnter && msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE);
    return 0;
  };
  // Keys go to the focused control, so without this line the Space further down would have no
  // button to press. The notes are cleared after it, which keeps anything the focus change sends
  // out of the comparison.
  w->Find(u"btn")->SetFocus();
  w->ClearNotes();
  test::PressKey(*w, Qt::Key_Return);
  EXPECT_EQ(w->NoteLog(), "");
  ASSERT_FALSE(w->MessagesOf(WM_KEYDOWN).empty());
  // The swallowed key still reached the window, translated from Qt's key code to the Windows
  // virtual key.
  EXPECT_EQ(w->MessagesOf(WM_KEYDOWN).back().wParam, VK_RETURN);
  swallowEnter = false;
  test::PressKey(*w, Qt::Key_Space);
  EXPECT_EQ(w->NoteLog(), "click:btn");
  test::PressKey(*w, Qt::Key_A);
  // Letters arrive as the virtual key, which for A is the capital letter's character code, 0x41,
  // with no Shift pressed.
  EXPECT_EQ(w->MessagesOf(WM_KEYDOWN).back().wParam, WPARAM{'A'});
  EXPECT_FALSE(w->MessagesOf(WM_KEYUP).empty());
}

// Two conditions must both hold for a caption hit: the point is inside the strip, and the control
// there is a static one. Title meets both, barbtn fails the second and plain, a label like title,
// fails the first.
TEST(WindowInput, TheCaptionDragsOnStaticControlsOnly) {
  auto w = test::ShowSkinWindow(kSkin);
  // OnNcHitTest takes screen coordinates as WM_NCHITTEST does, while CenterOf gives client ones,
  // hence the conversion. ClickAt below takes the client point unchanged.
  const POINT title = w->ClientToScreen(test::CenterOf(w->Find(u"title")));
  const POINT barButton = w->ClientToScreen(test::CenterOf(w->Find(u"barbtn")));
  const POINT below = w->ClientToScreen(test::CenterOf(w->Find(u"plain")));
  EXPECT_EQ(w->OnNcHitTest(title), HTCAPTION);
  EXPECT_EQ(w->OnNcHitTest(barButton), HTCLIENT);
  EXPECT_EQ(w->OnNcHitTest(below), HTCLIENT);
  // A press on the caption moves the window instead of reaching the controls.
  w->messages.clear();
  test::ClickAt(*w, test::CenterOf(w->Find(u"title")));
  // The client press message is missing altogether, so a window's own hook cannot count on seeing
  // presses made on the caption.
  EXPECT_TRUE(w->MessagesOf(WM_LBUTTONDOWN).empty());
}

// Work kept for after the first paint runs from the event loop once the window has been
// painted, at once (but not inside the call) when it already has been, and after the wait
// when the window is never painted.
TEST(AfterFirstPaint, RunsOnceTheWindowIsPaintedOrAfterTheWait) {
  {
    test::SkinTestWindow w(kSkin);
    w.Create(nullptr, u"test", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
    bool paintedWhenRun = false;
    int runs = 0;
    // The task notes whether the paint was done at the moment it ran, since checking afterwards
    // could not tell a task that ran too early from one that ran in time.
    w.PaintManager().RunAfterFirstPaint([&] {
      ++runs;
      paintedWhenRun = w.PaintManager().IsFirstPaintDone();
    });
    // The window was created visible, but the task must not have run inside the call that
    // registered it.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(test::WaitFor([&] { return runs > 0; }));
    EXPECT_TRUE(paintedWhenRun);
    // Later tasks come from the event loop too.
    w.PaintManager().RunAfterFirstPaint([&] { ++runs; });
    // The window is painted by now, and still the count stays at 1 until events are processed. A
    // caller can therefore rely on the code after RunAfterFirstPaint running before the task.
    EXPECT_EQ(runs, 1);
    test::ProcessEvents();
    EXPECT_EQ(runs, 2);
    // Each task runs once: the wait for a window that is not painted finds nothing left.
    test::ProcessEvents(CPaintManagerUI::kFirstPaintWaitMs + 200);
    // The pause above is 200 ms longer than the wait for an unpainted window, so a fallback left
    // over from either task would have fired by now and raised the count to 3.
    EXPECT_EQ(runs, 2);
  }
  {
    test::SkinTestWindow hidden(kSkin);
    // Without WS_VISIBLE the window is not painted, which leaves the wait as the sole way for the
    // task to run.
    hidden.Create(nullptr, u"test", UI_WNDSTYLE_DIALOG, 0);
    bool ran = false;
    hidden.PaintManager().RunAfterFirstPaint([&] { ran = true; });
    // Half the wait is too early for the fallback. The check after it allows three times the wait,
    // so that a slow machine does not fail the test.
    test::ProcessEvents(CPaintManagerUI::kFirstPaintWaitMs / 2);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(test::WaitFor([&] { return ran; }, 3 * CPaintManagerUI::kFirstPaintWaitMs));
    // The task ran because the time was up: the fallback does not mark the window as painted, so a
    // task must not take its own running as proof of a paint.
    EXPECT_FALSE(hidden.PaintManager().IsFirstPaintDone());
  }
}

TEST(TextSource, ControlsAskTheSourceForTheirSkinTextsAndReloadOnRequest) {
  // The window is made by hand instead of through ShowSkinWindow because the hook and the
  // process-wide source must be in place before Create, which is when the skin's texts are looked
  // up.
  auto w = std::make_unique<test::SkinTestWindow>(kSkin);
  std::map<std::u16string, std::u16string> texts{{u"apply", u"Übernehmen"}, {u"Title", u"Titel"}};
  // Keys are compared without regard to case, so the entry "apply" answers the skin's "Apply". An
  // empty optional means there is no answer, which is different from answering with an empty text.
  // The table is captured by reference, so the edits below are seen at the next reload.
  w->onQueryText = [&](const CDuiString& key) -> std::optional<CDuiString> {
    CDuiString lower = key;
    lower.MakeLower();
    for (const auto& [k, v] : texts) {
      if (CDuiString(k).CompareNoCase(key) == 0) return CDuiString(v);
    }
    return std::nullopt;
  };
  CResourceManager::GetInstance()->SetTextQueryInterface(w.get());
  w->Create(nullptr, u"texts", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  EXPECT_EQ(w->Find(u"btn")->GetText(), u"Übernehmen");
  EXPECT_EQ(w->Find(u"title")->GetText(), u"Titel");
  EXPECT_EQ(w->Find(u"plain")->GetText(), u"Plain");  // no text for the key: the skin's
  // Setting a text from code cuts the label's tie to its skin key. The table gets an entry for
  // this very text below, and the reload must still not look it up.
  w->Find(u"plain")->SetText(u"set by code");
  texts[u"apply"] = u"Appliquer";
  texts[u"set by code"] = u"never asked";
  // Changing the table does nothing to the controls by itself; the new answers show after this
  // call.
  CResourceManager::GetInstance()->ReloadText();
  EXPECT_EQ(w->Find(u"btn")->GetText(), u"Appliquer");
  EXPECT_EQ(w->Find(u"plain")->GetText(), u"set by code");
  // Another process-wide source answers what a window leaves unanswered; the window's own
  // answers stay.
  test::SkinTestWindow source(kSkin);
  // This source answers "X" to every key, so any control that falls through to it is easy to spot.
  source.onQueryText = [](const CDuiString&) -> std::optional<CDuiString> { return CDuiString(u"X"); };
  CResourceManager::GetInstance()->SetTextQueryInterface(&source);
  // This window has no hook of its own, so all its keys go on to the process-wide source.
  auto silent = std::make_unique<test::SkinTestWindow>(kSkin);
  silent->Create(nullptr, u"silent", UI_WNDSTYLE_DIALOG, 0);
  CResourceManager::GetInstance()->ReloadText();
  // The source would have said "X" here as well; the window's own answer comes first.
  EXPECT_EQ(w->Find(u"btn")->GetText(), u"Appliquer");
  EXPECT_EQ(silent->Find(u"btn")->GetText(), u"X");
  // The source is a local of this test, so it has to be unregistered before it goes out of scope.
  // The reload after it also shows the way back: with nobody answering, the silent window returns
  // to the skin's "Apply", while w still answers for itself.
  CResourceManager::GetInstance()->SetTextQueryInterface(nullptr);
  CResourceManager::GetInstance()->ReloadText();
  EXPECT_EQ(w->Find(u"btn")->GetText(), u"Appliquer");
  EXPECT_EQ(silent->Find(u"btn")->GetText(), u"Apply");
}

TEST(TextSource, AWindowWithATableOfItsOwnLeavesTheOtherWindowsTexts) {
  auto main = std::make_unique<test::SkinTestWindow>(kSkin);
  // The main window plays two parts, answering for its own controls and, once registered below,
  // for whatever other windows leave open.
  main->onQueryText = [](const CDuiString& key) -> std::optional<CDuiString> {
    if (key.CompareNoCase(u"apply") == 0) return CDuiString(u"Übernehmen");
    if (key.CompareNoCase(u"Title") == 0) return CDuiString(u"Hauptfenster");
    return std::nullopt;
  };
  CResourceManager::GetInstance()->SetTextQueryInterface(main.get());
  main->Create(nullptr, u"main", UI_WNDSTYLE_DIALOG, 0);
  // A window that answers only some keys: the rest come from the process's source.
  auto small = std::make_unique<test::SkinTestWindow>(uR"(<Window size="200,100" title="Title"><VerticalLayout>
      <Button name="btn" text="apply"/><Label name="title" text="Title"/></VerticalLayout></Window>)");
  // The key "Title" is answered by both windows, and "apply" by the main one alone. The first
  // shows which answer wins and the second shows the fall through.
  small->onQueryText = [](const CDuiString& key) -> std::optional<CDuiString> {
    if (key == u"Title") return CDuiString(u"Kleines Fenster");
    return std::nullopt;
  };
  small->Create(*main, u"small", UI_WNDSTYLE_DIALOG, 0);
  CResourceManager::GetInstance()->ReloadText();
  EXPECT_EQ(small->Find(u"title")->GetText(), u"Kleines Fenster");
  EXPECT_EQ(small->Find(u"btn")->GetText(), u"Übernehmen");
  // The desktop's title of the window is its text for the skin's title key.
  EXPECT_EQ(small->GetWindowText(), u"Kleines Fenster");
  // The lookup order is per window: the small window's "Kleines Fenster" for the same key has not
  // spread to the main one.
  EXPECT_EQ(main->Find(u"title")->GetText(), u"Hauptfenster");
  EXPECT_EQ(main->Find(u"btn")->GetText(), u"Übernehmen");
  // The small window was created with the main one as its parent, so it goes first. The source is
  // unregistered next, while the main window it points to still exists.
  small.reset();
  CResourceManager::GetInstance()->SetTextQueryInterface(nullptr);
}

TEST(Fonts, TheFontTableHoldsIdsUpToNinetyNine) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="100,100">
    <Font id="0" name="Noto Sans" size="13" default="true"/><Font id="7" name="Noto Sans" size="20" bold="true"/>
    <Font id="100" name="Out Of Range" size="9"/><Control/></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  ASSERT_NE(pm.GetFontInfo(7), nullptr);
  EXPECT_EQ(pm.GetFontInfo(7)->iSize, 20);
  EXPECT_TRUE(pm.GetFontInfo(7)->bBold);
  // Id 3 is within the range but no font was declared for it, and id 100 is past the last id and
  // was dropped on reading. Both give null, so callers have to check before they use the result.
  EXPECT_EQ(pm.GetFontInfo(3), nullptr);
  EXPECT_EQ(pm.GetFontInfo(100), nullptr);
  // The default is font 0, chosen by its default="true" mark.
  EXPECT_EQ(pm.GetDefaultFontInfo().iSize, 13);
  // A face given to every font, as a language change does.
  for (int id = 0; id <= CPaintManagerUI::kMaxFontId; ++id) {
    // Undeclared ids are skipped, so the loop changes the fonts that exist and adds none. AddFont
    // replaces the whole entry, which is why size and styles are handed back along with the new
    // face; font 7 keeps its 20 that way.
    if (const TFontInfo* f = pm.GetFontInfo(id))
      pm.AddFont(id, u"Noto Sans CJK SC", f->iSize, f->bBold, f->bUnderline, f->bItalic);
  }
  EXPECT_EQ(pm.GetFontInfo(7)->sFontName, u"Noto Sans CJK SC");
  EXPECT_EQ(pm.GetFontInfo(7)->iSize, 20);
}

TEST(SkinReader, IncludesDefaultsCustomTagsAndWhatItDrops) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "part.xml",
                       R"(<HorizontalLayout name="included"><Button name="inner"/></HorizontalLayout>)");
  // The resource path is shared by the whole process. It has to point at the temporary directory
  // while Create reads the include, and it is put back right after so that later tests find the
  // old value.
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
  // Capturing starts before Create because the unknown tag is reported while the skin is being
  // read.
  test::LogCapture log;
  auto w = std::make_unique<test::SkinTestWindow>(
      uR"(<Window size="200,100">
    <Default name="Button" value="height=&quot;33&quot; text=&quot;default&quot;"/>
    <VERTICALLAYOUT name="root">
      <Include source="part.xml"/>
      <Custom name="custom"/>
      <NoSuchTag name="unknown"><Button name="lost"/></NoSuchTag>
      <Label name="label"><Button name="orphan"/></Label>
      <Button name="own" text="own text"/>
    </VERTICALLAYOUT></Window>)");
  // The hook is asked about tags the reader has no class for. Returning null declines, and the
  // element is then dropped, as NoSuchTag shows.
  w->onCreateControl = [](const CDuiString& tag) -> CControlUI* {
    if (tag != u"Custom") return nullptr;
    auto* c = new CLabelUI;
    c->SetText(u"made by the window");
    return c;
  };
  w->Create(nullptr, u"reader", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  CPaintManagerUI::SetResourcePath(saved);
  EXPECT_NE(w->PaintManager().FindControl(u"included"), nullptr);
  // The included button states no height or text itself, so both come from the outer skin's
  // Default: class defaults reach into included files.
  EXPECT_EQ(w->Find(u"inner")->GetFixedHeight(), 33);
  EXPECT_EQ(w->Find(u"inner")->GetText(), u"default");
  // A control's own attribute wins over the class default, which would have given "default".
  EXPECT_EQ(w->Find(u"own")->GetText(), u"own text");
  EXPECT_EQ(w->Find(u"custom")->GetText(), u"made by the window");
  // An unknown tag takes its whole subtree with it, so "lost" is missing although Button is a
  // known tag. "orphan" is missing for another reason: a label holds no children.
  EXPECT_EQ(w->PaintManager().FindControl(u"unknown"), nullptr);
  EXPECT_EQ(w->PaintManager().FindControl(u"lost"), nullptr);
  EXPECT_EQ(w->PaintManager().FindControl(u"orphan"), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("NoSuchTag"));
}

// Another set's skin of the same shape: the controls take its colours and pictures (class
// defaults first, included files followed, a name looked for inside its named ancestor), and
// keep their texts, places, shown parts and selections.
TEST(SkinReader, AnotherSetsSkinGivesTheLookOnly) {
  test::TempDir dir;
  // The first colour goes to the window's default font colour, the button default and the first
  // label; the second goes to the second label alone. Each check below can thus tell which
  // attribute a colour came from.
  const auto skin = [](const char* colour, const char* other) {
    return std::string(R"(<Window defaultfontcolor=")") + colour + R"(">
      <Default name="Button" value="textcolor=&quot;)" +
           colour + R"(&quot; height=&quot;30&quot;"/>
      <VerticalLayout name="root">
        <Container name="first" height="40"><Label name="same" text="skin" textcolor=")" +
           colour + R"("/></Container>
        <Container name="second" height="40"><Label name="same" textcolor=")" +
           other + R"(" visible="false"/></Container>
        <Include source="part.xml"/>
      </VerticalLayout></Window>)";
  };
  // The wrapper holds two siblings, so one include adds two controls. The button has a hot colour
  // but no text colour of its own, which leaves the latter to the class default.
  const auto part = [](const char* colour) {
    return std::string(R"(<Window><Option name="opt" selected="true" selectedtextcolor=")") + colour +
           R"(" normalimage="a.png" text="part"/><Button name="plain" hottextcolor=")" + colour +
           R"("/></Window>)";
  };
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
  test::WriteFileBytes(dir / "part.xml", part("#FF000001"));
  test::WriteFileBytes(dir / "main.xml", skin("#FF000002", "#FF000003"));
  auto w = std::make_unique<test::SkinTestWindow>(u"main.xml");
  w->Create(nullptr, u"look", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  CPaintManagerUI& pm = w->PaintManager();
  // Both labels are called "same", so a search by name alone could not tell them apart; they are
  // looked up through their named containers.
  CControlUI* first = pm.FindSubControlByName(w->Find(u"first"), u"same");
  CControlUI* second = pm.FindSubControlByName(w->Find(u"second"), u"same");
  auto* option = w->FindAs<COptionUI>(u"opt");
  // What the program made of the controls meanwhile.
  first->SetText(u"shown");
  // Showing this label and clearing the option below go against what both skins say,
  // visible="false" and selected="true". That makes it visible if the new skin wrongly brings
  // state along with its look.
  second->SetVisible(true);
  option->Selected(false, false);

  // The included file is overwritten under the same name, so the new skin's include picks up the
  // new colours, ending in 11 where the old one ended in 01.
  test::WriteFileBytes(dir / "part.xml", part("#FF000011"));
  test::WriteFileBytes(dir / "other.xml", skin("#FF000012", "#FF000013"));
  // Seven controls are matched: root, first and its label, second and its label, opt and plain.
  EXPECT_EQ(CDialogBuilder::ApplySkinLook(u"other.xml", pm), 7);
  EXPECT_EQ(pm.GetDefaultFontColor(), 0xFF000012u);
  EXPECT_EQ(ControlCast<CLabelUI>(first)->GetTextColor(), 0xFF000012u);
  EXPECT_EQ(ControlCast<CLabelUI>(second)->GetTextColor(), 0xFF000013u);
  EXPECT_EQ(option->GetSelectedTextColor(), 0xFF000011u);
  // The text colour comes from the new skin's Button default and the hot colour from the button's
  // own attribute in the included file, so both layers were applied.
  EXPECT_EQ(w->FindAs<CButtonUI>(u"plain")->GetTextColor(), 0xFF000012u);
  EXPECT_EQ(w->FindAs<CButtonUI>(u"plain")->GetHotTextColor(), 0xFF000011u);
  EXPECT_EQ(first->GetText(), u"shown");
  EXPECT_TRUE(second->IsVisible());
  EXPECT_FALSE(option->IsSelected());
  EXPECT_EQ(option->GetText(), u"part");

  // A row made from a template takes the template's look the same way.
  CDialogBuilder builder;
  // The template has two controls under its wrapper, and what comes back is the first, the option.
  // No parent is passed, so the row stays outside the window's tree.
  CControlUI* row = builder.Create(u"part.xml", nullptr, &pm);
  ASSERT_NE(row, nullptr);
  test::WriteFileBytes(dir / "row.xml", part("#FF000021"));
  // With a root given, matching is limited to that control and what is inside it. The result is 1
  // because the template's second control, plain, has no counterpart in the row.
  EXPECT_EQ(CDialogBuilder::ApplySkinLook(u"row.xml", pm, row), 1);
  EXPECT_EQ(ControlCast<COptionUI>(row)->GetSelectedTextColor(), 0xFF000021u);
  EXPECT_TRUE(ControlCast<COptionUI>(row)->IsSelected());
  // Nothing outside the row.
  EXPECT_EQ(w->FindAs<CButtonUI>(u"plain")->GetHotTextColor(), 0xFF000011u);
  // The row was not added to any container, so it is deleted here by hand.
  delete row;
  CPaintManagerUI::SetResourcePath(saved);
}

// Parts marked later="true" are read with the skin, named as present, and built only when
// asked: each at its place among its container's children, with the skin's defaults, once.
TEST(SkinReader, LaterPartsAreBuiltInTheirPlacesWhenAsked) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "one.xml", R"(<Container name="one" height="10"><Button name="one_btn"/></Container>)");
  test::WriteFileBytes(dir / "two.xml",
                       R"(<Window><Label name="two" height="10"/><Label name="two_b" height="10"/></Window>)");
  test::WriteFileBytes(dir / "now.xml", R"(<Label name="now" height="10"/>)");
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
  // Capturing has to begin before the window is shown, since a missing later part is reported when
  // the skin is read and not when the parts are built.
  test::LogCapture log;
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,200">
    <Default name="Button" value="height=&quot;7&quot;"/>
    <VerticalLayout name="root">
      <Label name="a" height="10"/>
      <Include source="one.xml" later="true"/>
      <Include source="two.xml" later="true"/>
      <Include source="missing.xml" later="true"/>
      <Label name="b" height="10"/>
      <Include source="now.xml"/>
    </VerticalLayout></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  EXPECT_THAT(log.text(), HasSubstr("missing.xml"));
  EXPECT_EQ(pm.FindControl(u"one_btn"), nullptr);
  EXPECT_NE(pm.FindControl(u"now"), nullptr);
  // This is how a caller can tell a control that is absent from one that is merely not built yet:
  // FindControl gives null in both cases, but the name of a part still waiting is known.
  EXPECT_TRUE(pm.HasLaterParts());
  for (const char16_t* name : {u"a", u"one", u"one_btn", u"two_b", u"now"})
    EXPECT_TRUE(pm.HasNamedControl(name)) << CDuiString(name).ToUtf8();
  EXPECT_FALSE(pm.HasNamedControl(u"nothing"));

  // Names are known for built and unbuilt controls alike, even nested ones such as one_btn. The
  // pointers exist only from this call on, so a pointer looked up earlier as null has to be looked
  // up again.
  const std::vector<CControlUI*> built = pm.BuildLaterParts();
  CPaintManagerUI::SetResourcePath(saved);
  // The list holds the top controls of each part in skin order: one, two and two_b. The nested
  // one_btn is not listed, and the missing file adds nothing.
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(built[0], pm.FindControl(u"one"));
  EXPECT_EQ(built[2], pm.FindControl(u"two_b"));
  EXPECT_FALSE(pm.HasLaterParts());
  // A second call builds nothing, so it is harmless to ask again.
  EXPECT_TRUE(pm.BuildLaterParts().empty());
  auto* root = w->FindAs<CVerticalLayoutUI>(u"root");
  std::vector<std::u16string> order;
  for (int i = 0; i < root->GetCount(); ++i) order.push_back(root->GetItemAt(i)->GetName().str());
  // The parts go in where their includes stood, between a and b, rather than at the end, even
  // though b and now were built earlier.
  EXPECT_THAT(order, ::testing::ElementsAre(u"a", u"one", u"two", u"two_b", u"b", u"now"));
  CControlUI* button = pm.FindControl(u"one_btn");
  EXPECT_EQ(button->GetManager(), &pm);
  // The height of 7 comes from the skin's Button default, so the defaults are still applied to
  // parts built long after the reading.
  EXPECT_EQ(button->GetFixedHeight(), 7);
  // Laid out and shown in that place.
  test::ProcessEvents(50);
  EXPECT_EQ(pm.FindControl(u"one")->GetPos().top, pm.FindControl(u"a")->GetPos().bottom);
  EXPECT_EQ(pm.FindControl(u"b")->GetPos().top, pm.FindControl(u"two_b")->GetPos().bottom);
  EXPECT_TRUE(button->IsVisible());
}

TEST(SkinReader, BrokenSkinsBuildNothingAndSayWhy) {
  CDialogBuilder builder;
  // The button is not closed before the Window end tag, so nothing at all is built, not even the
  // part before the error. The message gives the line.
  EXPECT_EQ(builder.Create(u"<Window><Button name='a'></Window>"), nullptr);
  EXPECT_THAT(builder.GetLastError().ToUtf8(), HasSubstr("line"));
  // The same builder is used again, and its last error now tells of the second failure.
  EXPECT_EQ(builder.Create(u"no-such-file.xml"), nullptr);
  EXPECT_THAT(builder.GetLastError().ToUtf8(), HasSubstr("no-such-file.xml"));
}

TEST(Menus, ItemsAnswerTheOpenerWithTheirNameAndNothingElse) {
  auto w = test::ShowSkinWindow(kSkin);
  std::vector<std::string> chosen;
  // Any message from WM_USER up would mean that the menu talks to its opener by private messages.
  // The chosen item has to come through the callback passed to Init instead.
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, bool&) -> LRESULT {
    if (msg >= WM_USER) ADD_FAILURE() << "the window got message " << msg;
    return 0;
  };
  CMenuWnd menu;
  ASSERT_TRUE(
      menu.Init(uR"(<Window><Menu>
      <MenuElement name="show" text="Show"/><MenuSeparator/><MenuElement name="exit" text="Exit"/>
      <MenuElement name="opt_InsertBefor" text="Before" group="pos"/>
      <MenuElement name="opt_InsertAfter" text="After" group="pos" selected="true"/>
    </Menu></Window>)",
                w->ClientToScreen({10, 10}), &w->PaintManager(),
                [&](const MenuCmd& item) { chosen.push_back(item.name.ToUtf8() + (item.checked ? "+" : "")); }));
  test::ProcessEvents();
  EXPECT_TRUE(menu.IsOpen());
  // Five elements were given, and the separator is not counted as an item.
  EXPECT_EQ(menu.GetItemCount(), 4);
  EXPECT_GT(menu.GetSize().cy, 40);
  menu.GetItemAt(1)->SetVisible(false);
  // A grouped item: selected, the others of its group not, and the menu stays open.
  w->ClearNotes();
  ASSERT_TRUE(test::ChooseMenuItem(u"opt_InsertBefor"));
  // The skin marked the other item of the group as selected, so choosing this one had to move the
  // mark, not just set a second one.
  EXPECT_TRUE(menu.FindItem(u"opt_InsertBefor")->IsSelected());
  EXPECT_FALSE(menu.FindItem(u"opt_InsertAfter")->IsSelected());
  EXPECT_TRUE(menu.IsOpen());
  // The answer comes from the event loop, after the menu has finished with the click.
  menu.ChooseItem(menu.FindItem(u"show"));
  // The list still holds just the first answer, marked "+" for a checked item. Code that calls
  // ChooseItem must not expect the callback to have run when it returns.
  EXPECT_EQ(chosen, (std::vector<std::string>{"opt_InsertBefor+"}));
  test::ProcessEvents();
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(chosen, (std::vector<std::string>{"opt_InsertBefor+", "show"}));
  // The window's paint manager hears nothing of the menu.
  EXPECT_EQ(w->NoteLog(), "");
}

TEST(Menus, AMenuDeletedFromItsOwnAnswerIsGoneSafelyAndAGoneMenuAnswersNothing) {
  auto w = test::ShowSkinWindow(kSkin);
  std::vector<std::string> chosen;
  auto menu = std::make_unique<CMenuWnd>();
  // The callback destroys the menu that is calling it. It holds the unique_ptr by reference, so
  // the same callback serves the second menu below too.
  const auto answer = [&](const MenuCmd& item) {
    chosen.push_back(item.name.ToUtf8());
    menu.reset();
  };
  const CDuiString xml = uR"(<Window><Menu><MenuElement name="VolUp" text="Up"/></Menu></Window>)";
  ASSERT_TRUE(menu->Init(xml, {0, 0}, &w->PaintManager(), answer));
  menu->ChooseItem(menu->FindItem(u"VolUp"));
  test::ProcessEvents();
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(chosen, (std::vector<std::string>{"VolUp"}));

  // Chosen, then the menu goes before the event loop runs: its answer is dropped.
  menu = std::make_unique<CMenuWnd>();
  ASSERT_TRUE(menu->Init(xml, {0, 0}, &w->PaintManager(), answer));
  menu->ChooseItem(menu->FindItem(u"VolUp"));
  // The choice is already queued at this point. If the answer still ran, "VolUp" would be in the
  // list twice.
  menu.reset();
  test::ProcessEvents();
  EXPECT_EQ(chosen, (std::vector<std::string>{"VolUp"}));
}

TEST(TrayIcon, KeepsItsTipAndGoesAway) {
  auto w = test::ShowSkinWindow(kSkin);
  CTrayIcon tray;
  // No picture of this name is made by the test, and the icon still has to count as created.
  tray.CreateTrayIcon(w->GetHWND(), u"nowhere.png", u"Zorv");
  EXPECT_TRUE(tray.IsCreated());
  EXPECT_TRUE(tray.SetTooltipText(u"Zorv 2"));
  EXPECT_EQ(tray.GetTooltipText(), u"Zorv 2");
  tray.DeleteTrayIcon();
  EXPECT_FALSE(tray.IsCreated());
}

TEST(AsyncNotifications, ArriveLaterAndKeepTheSendersName) {
  auto w = test::ShowSkinWindow(kSkin);
  CControlUI* btn = w->Find(u"btn");
  w->ClearNotes();
  TNotifyUI msg;
  msg.sType = u"EditFoucs";
  msg.pSender = btn;
  // The second argument asks for late delivery, so the log is empty right after the call and fills
  // once events are processed.
  w->PaintManager().SendNotify(msg, true);
  EXPECT_EQ(w->NoteLog(), "");
  test::ProcessEvents();
  EXPECT_EQ(w->NoteLog(), "EditFoucs:btn");
  // The sender is gone before delivery: no sender, the name stays.
  w->ClearNotes();
  bool senderWasNull = false;
  w->onNotify = [&](TNotifyUI& m) { senderWasNull = m.pSender == nullptr; };
  w->PaintManager().SendNotify(msg, true);
  auto* root = w->FindAs<CVerticalLayoutUI>(u"root");
  // With delayed destruction switched off, Remove destroys the button at once, so it is gone
  // before the queued notification is delivered.
  root->SetDelayedDestroy(false);
  root->Remove(btn);
  test::ProcessEvents();
  EXPECT_EQ(w->NoteLog(), "EditFoucs:btn");
  // The name was taken when the notification was sent, so it outlives the control. Handlers of
  // late notifications have to allow for a null sender.
  EXPECT_TRUE(senderWasNull);
}

TEST(ControlTimers, SendTimerNotifications) {
  auto w = test::ShowSkinWindow(kSkin);
  CControlUI* btn = w->Find(u"btn");
  ASSERT_TRUE(w->PaintManager().SetTimer(btn, 1, 5));
  ASSERT_TRUE(test::WaitFor([&] { return w->NoteLog().find("timer:btn") != std::string::npos; }));
  // The notification carries the timer's id in wParam, which is how a control with several timers
  // tells them apart.
  EXPECT_EQ(w->notes.back().wParam, 1u);
  EXPECT_TRUE(w->PaintManager().KillTimer(btn, 1));
  // The first call removed the timer, so the second finds none and says so by returning false.
  EXPECT_FALSE(w->PaintManager().KillTimer(btn, 1));
}

}  // namespace
}  // namespace zorv
