// Both skin sets of res/ are complete: the main window's skin builds, Home.json places
// controls that the skin has, and every picture named is there.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "SkinDriver.h"
#include "ui/ContainerLayout.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsFile.h"
#include "skin/Skin.h"
#include "ui/HomeLayout.h"

namespace zorv {
namespace {

const std::filesystem::path kRes = std::filesystem::path(ZORV_SOURCE_DIR) / "res";

// The set folders are read from the real res/Set.ini, so the tests follow whatever two sets that
// file names.
std::vector<std::string> SkinSets() {
  const SettingsFile settings(kRes / "Set.ini");
  return {settings.Text(setting::kPreResPath1), settings.Text(setting::kPreResPath2)};
}

// The picture file of an image attribute ("file='x' source=..." or a plain name).
std::string PictureFile(const std::string& value) {
  const size_t at = value.find("file='");
  if (at == std::string::npos) return value;
  // The prefix file=' is six characters long, hence the + 6. For "file='a.png' source='0,0,9,9'"
  // the prefix is found at 0 and the closing quote at 11, which leaves the five characters
  // "a.png".
  const size_t end = value.find('\'', at + 6);
  return value.substr(at + 6, end - at - 6);
}

TEST(SkinSets, EachSetHasAMainWindowAndAHomeLayoutThatFit) {
  const std::vector<std::string> sets = SkinSets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[0], sets[1]);
  for (const std::string& set : sets) {
    SCOPED_TRACE(set);
    // ResPath names the set relative to the program folder.
    const std::filesystem::path folder = std::filesystem::path(ZORV_SOURCE_DIR) / set;
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "MainWnd.xml"));
    // These paths are static and still hold the previous set in the second round, so they are set,
    // and the skin reloaded, before the window is built.
    CPaintManagerUI::SetInstancePath(CDuiString::FromUtf8(std::string(ZORV_SOURCE_DIR)));
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(folder.string()));
    CPaintManagerUI::ReloadSkin();
    auto w = test::ShowSkinWindow(u"MainWnd.xml");
    // Every part, the ones built after the first paint too.
    w->PaintManager().BuildLaterParts();
    EXPECT_EQ(w->GetClientRect(), (RECT{0, 0, 990, 690}));
    std::vector<std::string> boxes;
    // Message boxes are collected as text, so a complaint raised while the layout is loaded
    // further down shows up as an entry in boxes.
    SetSystemMessageBoxHook(
        [&](HWND, const CDuiString& text, const CDuiString&) { boxes.push_back(text.ToUtf8()); });
    HomeLayout home{std::filesystem::path(ZORV_SOURCE_DIR)};
    home.root = "./" + set;
    std::string bytes;
    // The position file is first parsed here on its own, so that a missing control or picture is
    // reported by name. LoadHomeLayout then applies the same file to the window.
    ASSERT_TRUE(ReadWholeFile(home.FilePath(), bytes));
    ContainerLayout layout;
    LoadContainerLayout(layout, ParsePositionFile(bytes));
    ASSERT_FALSE(layout.records.empty());
    for (const CDuiString& name : CollectControlNames(layout)) {
      EXPECT_NE(w->PaintManager().FindControl(name), nullptr) << name.ToUtf8();
    }
    for (const std::string& picture :
         {layout.bkimage, layout.normalimage, layout.overimage, layout.downimage}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(folder / picture)) << picture;
    }
    home.LoadHomeLayout(w->PaintManager());
    SetSystemMessageBoxHook({});
    EXPECT_TRUE(boxes.empty());
    // Every picture the window's controls name is there.
    std::vector<CControlUI*> all = w->PaintManager().FindSubControlsByClass(nullptr, u"ButtonUI");
    for (const char16_t* cls : {u"LabelUI", u"OptionUI", u"ContainerUI"}) {
      const auto more = w->PaintManager().FindSubControlsByClass(nullptr, cls);
      all.insert(all.end(), more.begin(), more.end());
    }
    // A control without a background picture is passed over. The normal picture is checked only
    // for controls that really are CButtonUI, whichever class name found them.
    for (CControlUI* c : all) {
      for (const CDuiString& image : {c->GetBkImage()}) {
        if (image.IsEmpty()) continue;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / PictureFile(image.ToUtf8())))
            << c->GetName().ToUtf8() << ": " << image.ToUtf8();
      }
      if (auto* b = dynamic_cast<CButtonUI*>(c); b != nullptr && !b->GetNormalImage().IsEmpty()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / PictureFile(b->GetNormalImage().ToUtf8())))
            << c->GetName().ToUtf8();
      }
    }
  }
}

// These pictures lie in res/Home and not in a set folder, so they are checked once and not per
// set.
TEST(SkinSets, SharedPicturesOfTheConnectionStateAreThere) {
  for (const char* f :
       {"UsbConnect.png", "bluetooth.png", "2.4GConnect.png", "2.4GNoConnect.png", "zorv.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(kRes / "Home" / f)) << f;
  }
}

}  // namespace
}  // namespace zorv
