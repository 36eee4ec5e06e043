// The home page layout: Home.json of the active skin set placed over the main window's skin.

#include <gtest/gtest.h>

#include "SkinDriver.h"
#include "TempDir.h"
#include "skin/Skin.h"
#include "ui/HomeLayout.h"

namespace zorv {
namespace {

// The button starts at the edges 1, 2, 11, 12, so a button still found there shows that no layout
// was placed over the skin.
constexpr const char16_t* kSkin =
    uR"(<Window size="300,100"><Container name="home_page">
  <Button name="btn" float="true" pos="1,2,11,12"/></Container></Window>)";

// The four numbers of pos in the JSON are left, top, width and height, unlike the skin's four
// edges: x = 30 writes 30, 5, 20, 20, which the test expects as the rect 30, 5, 50, 25.
void WriteHome(const std::filesystem::path& root, int x) {
  test::WriteFileBytes(root / "Home" / "Home.json",
                       R"({"Containerinfo": {"containname": "home_page", "width": 300, "height": 100,
                           "bkimage": "bk.png", "normalimage": "n.png", "overimage": "o.png", "downimage": "d.png"},
                           "Controlinfo": [{"type": "button", "ctrlname": "btn", "pos": [)" +
                           std::to_string(x) + R"(, 5, 20, 20]}]})");
}

// The hook keeps a pointer to this object, so it must stay where it was built. The tests declare
// it before the window, which therefore goes first.
struct MessageBoxes {
  MessageBoxes() {
    SetSystemMessageBoxHook([this](HWND, const CDuiString& text, const CDuiString& caption) {
      shown.push_back(text.ToUtf8() + "|" + caption.ToUtf8());
    });
  }
  // An empty hook replaces the one that points here before shown is destroyed.
  ~MessageBoxes() { SetSystemMessageBoxHook({}); }
  std::vector<std::string> shown;
};

TEST(HomeLayout, LoadsFromTheSkinSetItIsGivenAndFollowsASwitch) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "res");
  WriteHome(dir / "res" / "A", 30);
  WriteHome(dir / "res" / "B", 90);
  MessageBoxes boxes;
  auto w = test::ShowSkinWindow(kSkin);
  HomeLayout home(dir.path());
  home.root = "./res/A";
  home.LoadHomeLayout(w->PaintManager());
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"btn")->GetPos(), (RECT{30, 5, 50, 25}));
  EXPECT_EQ(w->Find(u"home_page")->GetBkImage(), u"bk.png");
  // The same object and window serve both loads, so the second must replace the position set by
  // the first.
  home.root = "./res/B";
  home.LoadHomeLayout(w->PaintManager());
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"btn")->GetPos(), (RECT{90, 5, 110, 25}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(HomeLayout, WithoutTheFileTellsSoAndKeepsTheSkinsPositionsEachTime) {
  test::TempDir dir;
  MessageBoxes boxes;
  auto w = test::ShowSkinWindow(kSkin);
  HomeLayout home(dir.path());
  home.root = "./res/Missing";
  home.LoadHomeLayout(w->PaintManager());
  home.LoadHomeLayout(w->PaintManager());
  test::ProcessEvents();
  const std::string box = "The layout file of the home page could not be opened.|Tip";
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{box, box}));
  EXPECT_EQ(w->Find(u"btn")->GetPos(), (RECT{1, 2, 11, 12}));
}

}  // namespace
}  // namespace zorv
