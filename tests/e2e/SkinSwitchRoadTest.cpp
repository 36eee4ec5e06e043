// The header's skin button while the program runs, with the keyboard and the mouse connected:
// after each switch every page (with the header over it) looks as after a fresh start in that
// set, pixel for pixel, with the page, its tabs, a key's open panel, the macro tree and the
// connection as they were; the keyboard page is built again once for a switch and afterwards
// only refreshed. The offscreen drawing is the same from run to run, so no tolerance is
// needed: the pointer rests on an empty part of the header and the pages have no animation.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <map>

#include "MainWindowFixture.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "skin/SkinTesting.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;

constexpr int kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr int kMouseEntry = 1;

enum class Page { Keys, KeyLighting, KeyPanel, Macros, MouseButtons, MouseDpi, MouseLighting };
// Every page, as the messages name it, with the tab that shows it (the macro page has none).
struct PageInfo {
  Page page;
  const char* name;
  const char16_t* tab;
};
constexpr PageInfo kEveryPage[] = {
    {Page::Keys, "keys", u"opt_KBPage_Key"},
    {Page::KeyLighting, "keyboard lighting", u"opt_KBPage_Light"},
    {Page::KeyPanel, "a key's functions", u"opt_KBPage_Key"},
    {Page::Macros, "macros", nullptr},
    {Page::MouseButtons, "mouse buttons", u"opt_Mouse_Key"},
    {Page::MouseDpi, "mouse DPI", u"opt_Mouse_Dpi"},
    {Page::MouseLighting, "mouse lighting", u"opt_Mouse_Light"},
};

class SkinSwitchRoad : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f->window; }
  CControlUI* Find(const char16_t* name) { return f->Find(name); }

  void Start(const char* skinSet) {
    f.reset();
    f = std::make_unique<MainWindowFixture>(skinSet);
    f->keyboard = f->backend.AddSampleKeyboard();
    f->mouse = f->backend.AddSampleMouse();
    f->Open();
    Settle();
  }
  // Waits for the applies and loads that a start or a page change begins.
  void Settle() {
    test::ProcessEvents(100);
    ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 15000));
    test::ProcessEvents(50);
  }
  void ChooseThroughHeader(int entry) {
    test::Click(Find(u"btn_DeviceSel"));
    ASSERT_TRUE(test::WaitFor([&] { return w().Connection().DeviceMenu() != nullptr; }));
    CMenuElementUI* item =
        w().Connection().DeviceMenu()->FindItem(CDuiString(u"device_" + Utf8ToUtf16(std::to_string(entry))));
    ASSERT_NE(item, nullptr);
    w().Connection().DeviceMenu()->ChooseItem(item);
    Settle();
  }
  // Goes to a page as a user does, from wherever the window is.
  void Show(Page page) {
    const bool mouse = page == Page::MouseButtons || page == Page::MouseDpi || page == Page::MouseLighting;
    if (page == Page::Macros) {
      if (w().Pages().CurrentPage() != DevicePage::Macro) test::Click(Find(u"btn_Mac"));
      Settle();
      // The first group's first macro: its actions and its playback choice show.
      auto* tree = ControlCast<CTreeViewUI>(Find(u"tre_Macro_GroupDisplay"));
      ASSERT_NE(tree, nullptr);
      ASSERT_GT(tree->GetCount(), 1);
      test::Click(tree->GetItemAt(1));
      Settle();
      return;
    }
    const int entry = mouse ? kMouseEntry : kKeyboardEntry;
    if (w().Pages().CurrentPage() == DevicePage::Macro && w().Session().CurrentDeviceIndex() == entry) {
      test::Click(Find(u"btn_kb_main"));
      Settle();
    } else if (w().Session().CurrentDeviceIndex() != entry || w().Pages().CurrentPage() == DevicePage::Macro) {
      ChooseThroughHeader(entry);
    }
    // The keys without a key's panel: the way back from the macro tab closes it.
    if (page == Page::Keys && ControlCast<CTabLayoutUI>(Find(u"anima_kb"))->GetCurSel() == 1) {
      test::Click(Find(u"btn_Mac"));
      Settle();
      test::Click(Find(u"btn_kb_main"));
      Settle();
    }
    const char16_t* tab = kEveryPage[static_cast<int>(page)].tab;
    test::Click(Find(tab));
    Settle();
    if (page == Page::KeyPanel) {
      test::Click(Find(u"btn_KBKey_A"));
      Settle();
    }
  }
  // The whole window with the mouse pointer resting on an empty part of the header.
  QImage Shot() {
    test::MoveTo(w(), POINT{560, 8});
    test::ProcessEvents(50);
    return test::Grab(w());
  }
  void SwitchSkin() {
    test::Click(Find(u"ChangeSkin"));
    Settle();
  }
  // How many pixels differ and where; the two pictures are kept in $ZORV_SHOT_DIR when that
  // is set.
  ::testing::AssertionResult SameShot(const QImage& got, const QImage& want, const std::string& what) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << what << ": sizes differ";
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) == b.pixel(x, y)) continue;
        ++differing;
        area |= QRect(x, y, 1, 1);
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    if (const char* dir = std::getenv("ZORV_SHOT_DIR")) {
      std::string base = std::string(dir) + "/" + what;
      for (char& c : base) c = c == ' ' ? '_' : c;
      got.save(QString::fromStdString(base + "-switched.png"));
      want.save(QString::fromStdString(base + "-fresh.png"));
    }
    return ::testing::AssertionFailure()
           << what << ": " << differing << " pixels differ from a fresh start, within (" << area.left() << ","
           << area.top() << ")-(" << area.right() + 1 << "," << area.bottom() + 1 << ")";
  }
  // Every page of a fresh start in the set.
  std::map<Page, QImage> FreshShots(const char* skinSet) {
    Start(skinSet);
    std::map<Page, QImage> shots;
    for (const PageInfo& p : kEveryPage) {
      Show(p.page);
      shots[p.page] = Shot();
    }
    return shots;
  }

  std::unique_ptr<MainWindowFixture> f;
};

TEST_F(SkinSwitchRoad, EveryPageAfterASwitchLooksAsAfterAFreshStartInThatSet) {
  std::map<std::string, std::map<Page, QImage>> fresh;
  fresh["SkinDark"] = FreshShots("SkinDark");
  fresh["SkinLight"] = FreshShots("SkinLight");
  ASSERT_NE(fresh["SkinDark"][Page::Keys], fresh["SkinLight"][Page::Keys]);

  Start("SkinDark");
  std::string set = "SkinDark";
  // A switch on each page, dark to light and back: the page stays as it was, in the other
  // set's look, and so does every other page afterwards.
  for (const PageInfo& p : kEveryPage) {
    for (int turn = 0; turn < 2; ++turn) {
      Show(p.page);
      SwitchSkin();
      set = set == "SkinDark" ? "SkinLight" : "SkinDark";
      ASSERT_EQ(f->settings().Text(setting::kResPath), "res/" + set);
      const std::string when = set + " after a switch on " + p.name;
      EXPECT_TRUE(SameShot(Shot(), fresh[set][p.page], when));
      // The connection is as it was.
      EXPECT_TRUE(w().Session().DeviceOpen());
      EXPECT_EQ(w().Session().LinkState(), 1);
      if (&p == &kEveryPage[0] || &p == &kEveryPage[std::size(kEveryPage) - 1]) {
        for (const PageInfo& q : kEveryPage) {
          Show(q.page);
          EXPECT_TRUE(SameShot(Shot(), fresh[set][q.page], when + ", then " + q.name));
        }
      }
    }
  }
}

TEST_F(SkinSwitchRoad, TheKeyboardPageIsBuiltOnceForASwitchAndThenOnlyRefreshed) {
  Start("SkinDark");
  // The sets' key layouts and the keyboard's file are changed behind the program's back, to
  // see when the page reads them.
  const auto keyLayout = [&](const char* set) {
    return f->Folder() / "res" / set / "KeyboardVesk/KeyboardA/Position/KBKey.json";
  };
  const auto placeEsc = [&](const char* set, int x) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(keyLayout(set), bytes));
    const std::string from = R"("btn_KBKey_Esc", "pos": [)";
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + from.size(), bytes.find(',', at + from.size()) - at - from.size(), std::to_string(x));
    ASSERT_TRUE(WriteFileAtomic(keyLayout(set), bytes));
  };
  const auto escLeft = [&] {
    return Find(u"btn_KBKey_Esc")->GetPos().left - Find(u"ver_on_kb")->GetPos().left;
  };
  const fs::path feature = f->KeyboardFolder() / "Config/DeviceFeature.ini";
  ASSERT_EQ(escLeft(), 82);
  ASSERT_FALSE(test::IsSelected(Find(u"btn_FnEn1")));
  ASSERT_TRUE(PrivateProfile::WriteInt(feature, "Init", "FnEn", 1));

  const char* sets[] = {"SkinLight", "SkinDark", "SkinLight"};
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE(std::string("switch to ") + sets[turn]);
    // The switch builds the page from the other set's layouts.
    placeEsc(sets[turn], 90 + turn);
    SwitchSkin();
    EXPECT_EQ(escLeft(), 90 + turn);
    // Once: back from the macro tab the page is only refreshed.
    placeEsc(sets[turn], 60);
    for (int visit = 0; visit < 2; ++visit) {
      Show(Page::Macros);
      Show(Page::Keys);
      EXPECT_EQ(escLeft(), 90 + turn) << "visit " << visit + 1;
    }
    // The configuration in the program is the one shown; the file is not read again.
    EXPECT_FALSE(test::IsSelected(Find(u"btn_FnEn1")));
    EXPECT_EQ(w().Keyboard().Model().fnLayer, 0);
  }
}

// The native text fields of the main window and its small windows, in both skin sets: what is
// drawn in a field shows its text against its background at a contrast of 4.5:1 at least.
// The contrast of the text in the field of an edit control, as the window draws it (the
// control grabbed with its field, cut to the field).
double FieldContrast(CControlUI* edit) {
  QWidget* field = NativeFieldOf(edit);
  if (field == nullptr) return 0;
  return test::TextContrast(test::GrabControl(edit).copy(field->geometry()));
}

TEST(ReadableFieldsRoad, EveryNativeFieldShowsItsTextAtAReadableContrastInBothSkinSets) {
  constexpr double kReadable = 4.5;
  for (const std::string skinSet : {"SkinDark", "SkinLight"}) {
    SCOPED_TRACE(skinSet);
    test::MainWindowFixture f(skinSet);
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));

    // The sleep flyout's minutes.
    test::Click(f.Find(u"KbSet"));
    test::ProcessEvents();
    auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
    ASSERT_NE(flyout, nullptr);
    CControlUI* minutes = flyout->PaintManager().FindControl(u"Edit_Sleep_Time");
    ASSERT_FALSE(test::TextOf(minutes).empty());
    EXPECT_GE(FieldContrast(minutes), kReadable) << "sleep flyout";
    flyout->Close(0);
    test::ProcessEvents();

    // The settings window's minutes, on its mouse tab (a modal window: measured while it runs).
    double settingsContrast = 0;
    test::WhenWindowShown(u"setting", [&](WindowImplBase& window) {
      test::Click(window.PaintManager().FindControl(u"opt_more"));
      test::ProcessEvents();
      settingsContrast = FieldContrast(window.PaintManager().FindControl(u"Edit_Sleep_Time"));
      window.Close(0);
    });
    test::Click(f.Find(u"btn_set"));
    test::ProcessEvents();
    EXPECT_GE(settingsContrast, kReadable) << "settings window";

    // The mouse page's current DPI.
    f.window->Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return f.window->Mouse().Loaded() && !f.window->Mouse().IsBusy(); }, 10000));
    test::ProcessEvents();
    test::Click(f.Find(u"opt_Mouse_Dpi"));
    test::ProcessEvents();
    CControlUI* dpi = f.Find(u"CurrentDpiEditor");
    ASSERT_FALSE(test::TextOf(dpi).empty());
    EXPECT_GE(FieldContrast(dpi), kReadable) << "current DPI";
  }
}

}  // namespace
}  // namespace zorv
