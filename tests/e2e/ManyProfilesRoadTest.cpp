// A keyboard whose profile list is at its bound (100 profiles in the user's folder), met as the
// user meets it: the start reads the list and the files of the profiles the two slots hold,
// and the window is painted with them; every other profile's file is read when that profile
// is first used, and is then used as if the start had read it. A damaged one is told at that
// use, with the box a start uses, and the keyboard gets the factory values in place of what
// could not be taken.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileOpens.h"
#include "MainWindowFixture.h"
#include "deviceconfig/ConfigFileRead.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr int kAIndex = 9 * 8 + 1;   // the sample keyboard's key A (code 4)
constexpr int kBIndex = 12 * 8 + 5;  // its key B (code 5)
constexpr int kChosen = 57;          // key A gives B
constexpr int kDamaged = 42;         // key B gives A; key A holds no code

std::string Bytes(const fs::path& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

// The profile files among the names opened.
std::set<std::string> ProfileFiles(const std::map<std::string, int>& opened) {
  std::set<std::string> profiles;
  for (const auto& [name, count] : opened) {
    if (name.starts_with("Profile") && name.ends_with(".json")) profiles.insert(name);
  }
  return profiles;
}

class ManyProfilesRoad : public ::testing::Test {
 protected:
  fs::path Config() const { return f.KeyboardFolder() / "Config"; }

  // Profiles 2..99 beside the sample's two, copies of slot 0's profile but for the chosen one's
  // key A and the damaged one's keys A and B.
  void SetUp() override {
    const nlohmann::json office = nlohmann::json::parse(Bytes(Config() / "Profile0.json"));
    std::vector<PrivateProfile::Entry> names{{"ProfileNum", std::to_string(kMaxProfiles)}};
    for (int n = 2; n < kMaxProfiles; ++n) {
      nlohmann::json profile = office;
      if (n == kChosen) profile["KBconfig"]["KBKey"]["btn_KBKey_A"] = 5;
      if (n == kDamaged) {
        profile["KBconfig"]["KBKey"]["btn_KBKey_A"] = "none";
        profile["KBconfig"]["KBKey"]["btn_KBKey_B"] = 4;
      }
      ASSERT_TRUE(WriteFileAtomic(Config() / ("Profile" + std::to_string(n) + ".json"), DumpConfigJson(profile)));
      names.emplace_back("Profile" + std::to_string(n), "Name " + std::to_string(n));
    }
    ASSERT_TRUE(PrivateProfile::WriteEntries(Config() / "DeviceFeature.ini", "AddProfile", names));
  }

  KeyboardProfiles& Profiles() { return f.window->Keyboard().Profiles(); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(f.window->PaintManager(), name); }
  bool Idle() {
    return test::WaitFor([&] { return !f.window->Keyboard().IsBusy() && !f.window->Mouse().IsBusy(); }, 10000);
  }
  KeyAction DeviceKey(int index) {
    const FirmwareSlot s = f.keyboard->State().slots[0];
    const auto at = static_cast<size_t>(index * 4);
    return {s.keys[at], s.keys[at + 1], s.keys[at + 2], s.keys[at + 3]};
  }
  // Started; the profiles whose files were opened before the first paint.
  std::set<std::string> Start() {
    f.keyboard = f.backend.AddSampleKeyboard();
    test::FileOpens opens(Config());
    std::set<std::string> atFirstPaint;
    int listed = -1;
    f.Create();
    f.window->PaintManager().RunAfterFirstPaint([&] {
      atFirstPaint = ProfileFiles(opens.Take());
      listed = Profiles().ProfileCount();
    });
    EXPECT_TRUE(test::WaitFor([&] { return f.window->StartupFinished(); }, 15000));
    f.TakeDeviceReads();
    EXPECT_TRUE(Idle());
    test::ProcessEvents(20);
    EXPECT_EQ(listed, kMaxProfiles) << "the list is there at the first paint";
    opens_ = std::make_unique<test::FileOpens>(Config());
    return atFirstPaint;
  }
  // Profile n chosen for the current slot in the profile list; the profile files opened.
  std::set<std::string> Choose(int n) {
    opens_->Take();
    test::Click(Kb(u"DefaultProfile0"));
    auto* list = ControlCast<CListUI>(Kb(u"list_KBSet_ProfileVal"));
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return {};
    EXPECT_EQ(list->GetCount(), kMaxProfiles);
    list->EnsureVisible(n);
    test::ProcessEvents();
    test::Click(list->GetItemAt(n));
    EXPECT_TRUE(Idle());
    test::ProcessEvents(20);
    return ProfileFiles(opens_->Take());
  }

  test::MainWindowFixture f;
  std::unique_ptr<test::FileOpens> opens_;
};

TEST_F(ManyProfilesRoad, TheStartReadsTheSlotsProfilesAndAChosenProfileIsReadWhenChosen) {
  EXPECT_EQ(Start(), (std::set<std::string>{"Profile0.json", "Profile1.json"}));
  ASSERT_EQ(Profiles().ProfileCount(), kMaxProfiles);
  EXPECT_EQ(Profiles().Profiles()[kChosen].displayName, "Name 57");
  EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));

  // Chosen: its file is read then, the slot takes it, the keyboard gets it.
  EXPECT_EQ(Choose(kChosen), (std::set<std::string>{"Profile57.json"}));
  EXPECT_EQ(Profiles().SlotProfile(0), kChosen);
  EXPECT_EQ(f.window->Keyboard().Model().slotMaps[0].at("btn_KBKey_A").keyCode, 5);
  EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(5, kAIndex));
  EXPECT_EQ(PrivateProfile::GetString(Config() / "DeviceFeature.ini", "AddProfile", "ApplyProfile0", ""), "Profile57");
  EXPECT_TRUE(test::TakeMessageBoxes().empty());

  // Back to the first profile, read already: no file is read again, and the keyboard has it.
  EXPECT_TRUE(Choose(0).empty());
  EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  // The list never needed the others' files.
  for (int n = 2; n < kMaxProfiles; ++n) EXPECT_EQ(Profiles().Profiles()[n].read, n == kChosen) << n;
}

TEST_F(ManyProfilesRoad, ADamagedProfileIsToldWhenFirstChosenAndTheKeyboardGetsNothingWrong) {
  const fs::path damaged = Config() / "Profile42.json";
  const std::string bytes = Bytes(damaged);
  // The start does not read it, so it says nothing of it.
  EXPECT_EQ(Start(), (std::set<std::string>{"Profile0.json", "Profile1.json"}));
  EXPECT_TRUE(test::TakeMessageBoxes().empty());

  EXPECT_EQ(Choose(kDamaged).count("Profile42.json"), 1u);
  const std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  fs::path kept = damaged;
  kept += ".damaged";
  EXPECT_NE(boxes[0].find("Profile42.json could not be read whole"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(kept.generic_string()), std::string::npos) << boxes[0];
  EXPECT_EQ(Bytes(kept), bytes) << "the file as it was is kept";
  // What could be taken is the slot's; the key without a code has the factory one.
  EXPECT_EQ(Profiles().SlotProfile(0), kDamaged);
  EXPECT_EQ(DeviceKey(kBIndex), FuncmatchAction(4, kBIndex));
  EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));

  // Chosen again later: told once.
  Choose(0);
  Choose(kDamaged);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_EQ(DeviceKey(kBIndex), FuncmatchAction(4, kBIndex));
}

}  // namespace
}  // namespace zorv
