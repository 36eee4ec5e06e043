// The apply lifecycle both device kinds share, with a device kind that writes nothing: which
// runs start and what each takes when the device is away, busy, switched by itself, or
// changed by itself while a run writes. The worker threads are real; the test's thread is the
// UI thread.

#include "device/ApplyLifecycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "QueuedUi.h"

namespace zorv {
namespace {

struct Change {
  int kind = 0;
  int slot = 0;
  bool silent = false;
  bool operator==(const Change&) const = default;
};
struct Flags {
  bool forced = false;
  Flags& operator|=(const Flags& o) {
    forced = forced || o.forced;
    return *this;
  }
  ApplyRewrite Rewrites() const { return forced ? ApplyRewrite::Slot : ApplyRewrite::None; }
};
using Lifecycle = ApplyLifecycle<Change, Flags, 4>;

// A kind whose runs wait for the test to let them end, and end having written `wrote`.
class HeldKind final : public Lifecycle::Kind {
 public:
  HeldKind() {
    apply.SetUi(&ui);
    apply.SetDevicePresent([this] { return present; });
  }
  ~HeldKind() override {
    if (held) release.set_value();
    apply.Join();
  }

  int RunSlot() const override { return slot; }
  std::span<const uint16_t> ModelStamps() const override { return std::span<const uint16_t>(stamps.data(), 2); }
  void RenewModelStamps(const std::vector<RenewedStamp>& renewed) override {
    for (const RenewedStamp& r : renewed) {
      stamps[static_cast<size_t>(r.slot)] = r.stamp;
      renewedSlots.push_back(r.slot);
    }
  }
  bool OwnsStatusTimer() const override { return true; }
  void SetStatusTimer(bool armed) override { timerArmed = armed; }
  void ShowApplyProgress(bool, bool) override {}
  std::function<void()> PrepareRun(Lifecycle::Job job) override {
    jobs.push_back(job);
    release = std::promise<void>();
    held = true;
    return [this, done = release.get_future().share()] {
      done.wait();
      apply.Post([this] { apply.EndRun(wrote); });
    };
  }

  // Lets each run end in turn, the follow-ups too, running the UI thread meanwhile.
  void EndRunAndFollowUps() {
    while (apply.ApplyRunning()) {
      const size_t runs = jobs.size();
      held = false;
      release.set_value();
      ASSERT_TRUE(ui.RunUntil([&] { return !apply.ApplyRunning() || jobs.size() > runs; }));
    }
  }

  test::QueuedUi ui;
  Lifecycle apply{*this};
  bool present = true;
  bool wrote = true;
  bool timerArmed = false;
  int slot = 0;
  std::array<uint16_t, 4> stamps{11, 22, 33, 44};
  std::vector<Lifecycle::Job> jobs;
  std::vector<int> renewedSlots;
  std::promise<void> release;
  bool held = false;
};

TEST(ApplyLifecycle, RequestsForAnAbsentDeviceWaitForItsReturnAndStartNothingMeanwhile) {
  HeldKind k;
  k.present = false;
  k.apply.Keep(false, Change{9, 0});
  k.apply.Keep(false, Change{4, 1});
  k.apply.Keep(true, std::nullopt, {.forced = true});
  EXPECT_TRUE(k.jobs.empty());
  EXPECT_FALSE(k.apply.IsBusy());
  // The slots of the changes count as not held at once (their stamps go to the files), so
  // that a start after the program ended meanwhile writes them too; a slot marked so is not
  // marked again.
  EXPECT_EQ(k.renewedSlots, (std::vector<int>{0, 1}));
  EXPECT_NE(k.stamps[0], 11);
  EXPECT_NE(k.stamps[1], 22);
  k.apply.Keep(false, Change{5, 0});
  EXPECT_EQ(k.renewedSlots.size(), 2u);
  k.renewedSlots.clear();

  // The return's full apply takes all of it: a change of its slot writes the slot whole, a
  // change of the other slot marks that slot not held.
  k.present = true;
  k.apply.Keep(true, std::nullopt);
  ASSERT_EQ(k.jobs.size(), 1u);
  const Lifecycle::Job& run = k.jobs[0];
  EXPECT_TRUE(run.full);
  EXPECT_TRUE(run.forceWrite);
  EXPECT_TRUE(run.flags.forced);
  EXPECT_EQ(k.renewedSlots, std::vector<int>{1});
  EXPECT_NE(k.stamps[1], 22);
  k.EndRunAndFollowUps();
  EXPECT_EQ(k.jobs.size(), 1u) << "everything kept went with the one run";
  EXPECT_TRUE(k.timerArmed);
}

TEST(ApplyLifecycle, AChangeOfTheWholeDeviceWhileItIsAwayMarksEachSlotItsReturnMayWrite) {
  struct Row {
    const char* name;
    int runSlot;
    int deviceSlot;
    bool full;
    std::optional<Change> change;
    Flags flags;
    std::vector<int> marked;
  };
  const std::vector<Row> rows = {
      {"device-wide, device on another slot", 0, 1, false, Change{2, kDeviceWide, true}, {}, {0, 1}},
      {"device-wide, device slot not known", 1, -1, false, Change{2, kDeviceWide, true}, {}, {1}},
      {"a full request that rewrites the slot", 1, 0, true, std::nullopt, {.forced = true}, {1}},
      {"a full request that only compares", 1, 0, true, std::nullopt, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HeldKind k;
    k.present = false;
    k.slot = r.runSlot;
    k.apply.SetDeviceSlot(r.deviceSlot);
    k.apply.Keep(r.full, r.change, r.flags);
    EXPECT_EQ(k.renewedSlots, r.marked);
    EXPECT_TRUE(k.jobs.empty());
  }
}

TEST(ApplyLifecycle, ADeviceWideChangeGoesWithWhicheverSlotTheRunWrites) {
  HeldKind k;
  ASSERT_TRUE(k.apply.TakeBusy(BusyFlag::Owner::StatusPoll));
  k.apply.Keep(false, Change{2, kDeviceWide, true});
  k.apply.Keep(false, Change{9, 0});
  k.slot = 1;  // a slot switch before the follow-up
  k.apply.ReleaseBusy(BusyFlag::Owner::StatusPoll);
  ASSERT_EQ(k.jobs.size(), 1u);
  const Lifecycle::Job& run = k.jobs[0];
  EXPECT_EQ(run.slot, 1);
  ASSERT_EQ(run.partials.size(), 1u);
  EXPECT_EQ(run.partials[0], (Change{2, kDeviceWide, true}));
  EXPECT_EQ(k.renewedSlots, std::vector<int>{0}) << "only the other slot's own change marks it";
}

TEST(ApplyLifecycle, WhatTheDeviceChangedByItselfIsSentAgainOnlyAfterAWritingRun) {
  HeldKind k;
  k.apply.DeviceChanged(Change{9, 0, true});
  EXPECT_TRUE(k.jobs.empty()) << "the device holds what it did itself";

  k.apply.Keep(true, std::nullopt);
  ASSERT_EQ(k.jobs.size(), 1u);
  k.apply.DeviceChanged(Change{9, 0, true});
  k.EndRunAndFollowUps();
  ASSERT_EQ(k.jobs.size(), 2u);
  EXPECT_FALSE(k.jobs[1].full);
  EXPECT_TRUE(k.jobs[1].silent);
  EXPECT_EQ(k.jobs[1].partials, std::vector<Change>{(Change{9, 0, true})});
}

TEST(ApplyLifecycle, ASlotSwitchByTheDeviceDuringAWriteLeavesBothSlotsNotHeld) {
  for (const bool wrote : {true, false}) {
    SCOPED_TRACE(wrote ? "the run wrote" : "the run only read");
    HeldKind k;
    k.wrote = wrote;
    k.apply.SetDeviceStamps({11, 22, 0, 0});
    k.apply.Keep(true, std::nullopt);
    ASSERT_EQ(k.jobs.size(), 1u);
    k.slot = 1;
    k.apply.DeviceSwitched(1);  // keeps the switch's own full apply
    k.EndRunAndFollowUps();
    EXPECT_EQ(k.apply.Device().slot, 1);
    ASSERT_EQ(k.jobs.size(), 2u);
    EXPECT_EQ(k.jobs[1].slot, 1);
    if (wrote) {
      EXPECT_EQ(k.renewedSlots, (std::vector<int>{0, 1}));
      EXPECT_NE(k.stamps[0], 11);
      EXPECT_NE(k.stamps[1], 22);
    } else {
      EXPECT_TRUE(k.renewedSlots.empty());
    }
  }
}

}  // namespace
}  // namespace zorv
