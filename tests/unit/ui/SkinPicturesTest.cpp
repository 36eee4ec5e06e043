// The pictures in res/ are what tools/skinpaint draws from its description: a change of
// the description (or of a position file) without drawing them again is caught here.

#include <gtest/gtest.h>

#include <QImage>

#include "SkinPaint.h"
#include "TempDir.h"

namespace zorv {
namespace {

TEST(SkinPictures, ResHoldsWhatTheDescriptionDraws) {
  const std::filesystem::path source(ZORV_SOURCE_DIR);
  test::TempDir out;
  const skinpaint::Result r =
      skinpaint::Generate(source / "tools" / "skinpaint" / "skins.json", source / "res", out.path());
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.written.empty());
  for (const std::filesystem::path& rel : r.written) {
    SCOPED_TRACE(rel.string());
    const QImage drawn(QString::fromStdString((out / rel).string()));
    const QImage stored(QString::fromStdString((source / "res" / rel).string()));
    ASSERT_FALSE(stored.isNull()) << "missing in res/: run the zorv_skin_pictures target";
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), stored.convertToFormat(QImage::Format_ARGB32))
        << "res/ is out of date: run the zorv_skin_pictures target";
  }
}

}  // namespace
}  // namespace zorv
