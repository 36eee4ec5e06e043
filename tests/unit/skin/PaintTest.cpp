// What controls draw: state pictures cut from a picture by source and dest rectangles,
// background colours, texts, and the built-in looks of controls without pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "SkinDriver.h"
#include "TempDir.h"

namespace zorv {
namespace {

// A 40 × 10 picture of four 10 × 10 squares: red, green, blue, white.
void WriteQuads(const std::filesystem::path& file) {
  QImage img(40, 10, QImage::Format_ARGB32);
  QPainter p(&img);
  p.fillRect(0, 0, 10, 10, QColor(255, 0, 0));
  p.fillRect(10, 0, 10, 10, QColor(0, 255, 0));
  p.fillRect(20, 0, 10, 10, QColor(0, 0, 255));
  p.fillRect(30, 0, 10, 10, QColor(255, 255, 255));
  p.end();
  ASSERT_TRUE(img.save(QString::fromStdString(file.string())));
}

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteQuads(dir / "quads.png");
    saved = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
    CPaintManagerUI::ReloadSkin();
  }
  void TearDown() override {
    CPaintManagerUI::SetResourcePath(saved);
    CPaintManagerUI::ReloadSkin();
  }
  test::TempDir dir;
  CDuiString saved;
};

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

TEST_F(Painting, StatePicturesAreCutFromTheirSourceRectangle) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="100,100"><Container>
    <Button name="b" float="true" pos="0,0,20,20" normalimage="file='quads.png' source='10,0,20,10'"
            hotimage="file='quads.png' source='20,0,30,10'" pushedimage="file='quads.png' source='0,0,10,10'"/>
    <Option name="o" float="true" pos="30,0,50,20" normalimage="file='quads.png' source='10,0,20,10'"
            selectedimage="file='quads.png' source='30,0,40,10'"/>
    <Control name="d" float="true" pos="60,0,80,20" bkimage="file='quads.png' source='0,0,10,10' dest='5,5,15,15'"/>
  </Container></Window>)");
  CControlUI* b = w->Find(u"b");
  QImage img = test::GrabControl(b);
  EXPECT_EQ(At(img, 10, 10), 0x00FF00u);  // green, scaled over the whole button
  EXPECT_EQ(At(img, 1, 1), 0x00FF00u);
  test::Hover(b);
  EXPECT_EQ(At(test::GrabControl(b), 10, 10), 0x0000FFu);
  test::PressAt(*w, test::CenterOf(b));
  test::ProcessEvents();
  EXPECT_EQ(At(test::GrabControl(b), 10, 10), 0xFF0000u);
  test::ReleaseAt(*w, test::CenterOf(b));

  auto* o = w->FindAs<COptionUI>(u"o");
  EXPECT_EQ(At(test::GrabControl(o), 10, 10), 0x00FF00u);
  o->Selected(true, false);
  EXPECT_EQ(At(test::GrabControl(o), 10, 10), 0xFFFFFFu);

  // dest places the cut inside the control; the rest stays as the parent shows it.
  QImage d = test::GrabControl(w->Find(u"d"));
  EXPECT_EQ(At(d, 10, 10), 0xFF0000u);
  EXPECT_NE(At(d, 2, 2), 0xFF0000u);
}

TEST_F(Painting, BackgroundColoursTextsAndMissingPictures) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><Font id="1" name="Noto Sans" size="20" bold="true"/>
    <VerticalLayout bkcolor="#FF102030">
    <Label name="l" height="40" text="Zorv" font="1" textcolor="#FFFFFFFF" bkcolor="#FF000000"/>
    <Label name="missing" height="40" bkimage="nowhere.png" bkcolor="#FF00FF00"/>
  </VerticalLayout></Window>)");
  QImage label = test::GrabControl(w->Find(u"l"));
  EXPECT_EQ(At(label, 1, 1), 0x000000u);
  // The text is drawn: white and anti-aliased shades over black.
  EXPECT_GT(test::CountColors(label), 3);
  bool white = false;
  for (int y = 0; y < label.height(); ++y) {
    for (int x = 0; x < label.width(); ++x) white = white || At(label, x, y) == 0xFFFFFFu;
  }
  EXPECT_TRUE(white);
  // A picture that cannot be read leaves the colour below it.
  EXPECT_EQ(At(test::GrabControl(w->Find(u"missing")), 5, 5), 0x00FF00u);
  // The root's background fills the window.
  EXPECT_EQ(At(test::Grab(*w), 199, 99), 0x102030u);
}

TEST_F(Painting, ControlsWithoutPicturesStillLookLikeWhatTheyAre) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,300"><VerticalLayout bkcolor="#FFFFFFFF" inset="10,10,10,10" childpadding="6">
    <Button name="button" height="30" text="OK"/>
    <CheckBox name="check" height="24" text="Remember"/>
    <Option name="seg" group="g" height="30" text="One"/>
    <Edit name="edit" height="30" text="typed"/>
    <Slider name="slider" height="20" value="40"/>
    <Progress name="progress" height="10" value="60"/>
    <Combo name="combo" height="30"><ListLabelElement text="first" selected="true"/></Combo>
  </VerticalLayout></Window>)");
  for (const char16_t* name : {u"button", u"check", u"seg", u"edit", u"slider", u"progress", u"combo"}) {
    SCOPED_TRACE(CDuiString(name).ToUtf8());
    EXPECT_GT(test::CountColors(test::GrabControl(w->Find(name))), 2);
  }
  // A selected segment option and a checked box draw differently from unselected ones.
  const QImage before = test::GrabControl(w->Find(u"seg"));
  test::Click(w->Find(u"seg"));
  EXPECT_NE(before, test::GrabControl(w->Find(u"seg")));
  const QImage unchecked = test::GrabControl(w->Find(u"check"));
  test::Click(w->Find(u"check"));
  EXPECT_NE(unchecked, test::GrabControl(w->Find(u"check")));
}

// Decoded pictures are kept within the cache's bound, the least recently drawn leaving first:
// once the files are gone, the picture drawn last still shows and the one pushed out does not.
TEST_F(Painting, DecodedPicturesStayWithinTheirBoundLeastRecentlyDrawnLeavingFirst) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int i = 0; i < 4; ++i) {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);  // 40 000 bytes decoded
    img.fill(colours[i]);
    ASSERT_TRUE(img.save(QString::fromStdString((dir / ("p" + std::to_string(i) + ".png")).string())));
  }
  constexpr size_t kBound = 100'000;  // two of them
  CPaintManagerUI::SetPictureCacheLimit(kBound);
  auto w = test::ShowSkinWindow(uR"(<Window size="40,40"><Control name="c" bkcolor="#FF000000"/></Window>)");
  CControlUI* c = w->Find(u"c");
  const auto drawn = [&](int i) {
    c->SetBkImage(CDuiString::FromUtf8("p" + std::to_string(i) + ".png"));
    return At(test::GrabControl(c), 20, 20);
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn(i), colours[i].rgb() & 0xFFFFFFu);
    EXPECT_LE(CPaintManagerUI::PictureCacheBytes(), kBound);
  }
  // p2 and p3 are kept; p2 drawn again makes p3 the least recent, so p1 read again pushes
  // p3 out (a first-in-first-out cache would drop p2).
  EXPECT_EQ(drawn(2), 0x0000FFu);
  EXPECT_EQ(drawn(1), 0x00FF00u);
  for (int i = 0; i < 4; ++i) std::filesystem::remove(dir / ("p" + std::to_string(i) + ".png"));
  EXPECT_EQ(drawn(2), 0x0000FFu);
  EXPECT_EQ(drawn(1), 0x00FF00u);
  EXPECT_EQ(drawn(3), 0x000000u);  // pushed out and unreadable now: the colour below shows
  CPaintManagerUI::SetPictureCacheLimit(0);
}

}  // namespace
}  // namespace zorv
