// The one mute of a page's own refresh, and the posts of an owner that may be gone when they
// come to run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "QueuedUi.h"
#include "platform/RefreshMute.h"
#include "platform/UiDispatch.h"

namespace zorv {
namespace {

TEST(RefreshMute, HoldsNestAndTheMuteEndsWithTheOutermost) {
  RefreshMute mute;
  EXPECT_FALSE(mute.On());
  std::optional<RefreshMute::Hold> outer(mute.Mute());
  {
    // A refresh inside a refresh (a slot's mode list shown while the slot is shown).
    const RefreshMute::Hold inner = mute.Mute();
    EXPECT_TRUE(mute.On());
  }
  EXPECT_TRUE(mute.On()) << "the inner refresh ended the outer one's mute";
  RefreshMute::Hold moved = std::move(*outer);
  outer.reset();
  EXPECT_TRUE(mute.On()) << "a moved hold let go of the mute";
  { RefreshMute::Hold end = std::move(moved); }
  EXPECT_FALSE(mute.On());
}

TEST(UiPoster, TasksRunInOrderAndThoseOfAnOwnerThatIsGoneAreDropped) {
  test::QueuedUi ui;
  std::vector<int> ran;
  auto owner = std::make_unique<UiPoster>(&ui);
  owner->Post([&] { ran.push_back(1); });
  owner->Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty()) << "a post ran before it returned";
  ASSERT_TRUE(ui.RunUntil([&] { return ui.Pending() == 0; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  // The detached copy (another component's thread holds it) posts in the same order while the
  // owner lives, and nothing once it is gone, whether posted before or after.
  const auto detached = owner->Detached();
  detached([&] { ran.push_back(3); });
  owner->Post([&] { ran.push_back(4); });
  ASSERT_TRUE(ui.RunUntil([&] { return ui.Pending() == 0; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));

  owner->Post([&] { ran.push_back(5); });
  detached([&] { ran.push_back(6); });
  owner.reset();
  detached([&] { ran.push_back(7); });
  EXPECT_EQ(ui.Pending(), 2u) << "a detached copy posted after its owner was gone";
  ASSERT_TRUE(ui.RunUntil([&] { return ui.Pending() == 0; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4})) << "a task ran after its owner was gone";
}

}  // namespace
}  // namespace zorv
