// Changes that write both a device and the user's files, stopped after each of their file
// writes in turn (as a crash or a power loss would stop them: that write and every later one
// never happen), then the program started again with the same device. Whatever the stop, the
// next start leaves the page showing what the device holds, and the files holding it too: a
// whole write from the files then changes nothing on the device.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "DeviceHolds.h"
#include "MainWindowFixture.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KeyboardPage.h"
#include "mouse/MouseController.h"
#include "mouse/MousePage.h"
#include "platform/AtomicFile.h"
#include "skin/FileDialog.h"
#include "skin/UIDefs.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr int kAIndex = 9 * 8 + 1;  // "A" in the keyboard's key table

// The program with the simulated keyboard and mouse on a folder of its own; the hooks are
// undone at its end.
class Program {
 public:
  ~Program() {
    SetAtomicWriteHookForTesting({});
    SetFileDialogHook({});
  }
  CZorvMainWnd& w() { return *f.window; }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  // Started, with the mouse's page open when asked, and the start's applies ended: each
  // device holds the stamp its files and page have.
  void Start(bool mousePage) {
    if (!f.keyboard) f.keyboard = f.backend.AddSampleKeyboard();
    if (!f.mouse) f.mouse = f.backend.AddSampleMouse();
    f.Open();
    if (mousePage) {
      w().Pages().OpenDevicePage(1, u"ClickDevice");
      ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded(); }, 10000));
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
          const int s = w().Keyboard().CurrentSlot();
          const int m = w().Mouse().CurrentProfile();
          return Idle() &&
                 f.keyboard->State().stamps[static_cast<size_t>(s)] ==
                     w().Keyboard().Model().configStamps[static_cast<size_t>(s)] &&
                 (!mousePage ||
                  f.mouse->State().stamps[static_cast<size_t>(m)] == w().Mouse().Model().stamps[static_cast<size_t>(m)]);
        },
        10000));
    test::ProcessEvents(20);
  }
  // An item of the mouse page's "more" menu, as the menu answers the page (the roads through
  // the menu itself are FailedSaveRoad's and ReplaceQuestionsRoad's).
  void Menu(const char16_t* item) { w().Pages().OwnMousePage()->OnMenuCommand(item); }

  test::MainWindowFixture f;
};

// A report rate chosen on the mouse's DPI page.
void ReportRate(Program& p, const char16_t* option) {
  test::Click(p.f.Find(u"opt_Mouse_Dpi"));
  test::Click(p.f.Find(option));
}

struct Road {
  const char* name;
  bool mouse;  // on the mouse's page, about the mouse
  std::function<void(Program&)> prepare;  // before the change, not stopped
  std::function<void(Program&)> act;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

const Road kRoads[] = {
    {"key edit", false, [](Program&) {},
     [](Program& p) {
       test::Click(FindKeyboardControl(p.w().PaintManager(), u"btn_KBKey_A"));
       test::Click(FindKeyboardControl(p.w().PaintManager(), u"ItemValue0x05_B"));
     }},
    {"mouse apply", true, [](Program&) {}, [](Program& p) { ReportRate(p, u"btn_MouseAdv_UsbRate2"); }},
    {"mouse import", true,
     [](Program& p) {
       const fs::path file = p.f.Folder() / "mine.Mouse.Config";
       ASSERT_TRUE(p.w().Mouse().ExportMouseConfig(file).ok());
       std::string bytes;
       ASSERT_TRUE(ReadWholeFile(file, bytes));
       nlohmann::json document = nlohmann::json::parse(bytes);
       document["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 5;
       ASSERT_TRUE(WriteFileAtomic(file, document.dump()));
       SetFileDialogHook([file](HWND, const FileDialogRequest&) { return file; });
     },
     [](Program& p) {
       test::AnswerMessageBox(true);
       p.Menu(u"Import");
     }},
    {"mouse reset", true,
     [](Program& p) {
       // The user's own report rate, saved and on the mouse, for the reset to replace.
       ReportRate(p, u"btn_MouseAdv_UsbRate2");
       ASSERT_TRUE(p.Idle());
     },
     [](Program& p) {
       test::AnswerMessageBox(true);
       p.Menu(u"Reset");
     }},
};

class StoppedRunsRoad : public testing::TestWithParam<Road> {
 protected:
  // The change run with `hook` watching its writes, until every apply it asked for ended.
  static void Run(Program& p, const Road& road, AtomicWriteHook hook) {
    road.prepare(p);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    SetAtomicWriteHookForTesting(std::move(hook));
    road.act(p);
    ASSERT_TRUE(p.Idle());
    test::ProcessEvents(20);
    ASSERT_TRUE(p.Idle());
  }
};

TEST_P(StoppedRunsRoad, TheNextStartFindsTheDeviceAndTheFilesAgreeing) {
  const Road& road = GetParam();
  // Through to the end once, its writes counted.
  int writes = 0;
  {
    Program p;
    p.Start(road.mouse);
    Run(p, road, [&writes](const fs::path&) {
      ++writes;
      return true;
    });
    SetAtomicWriteHookForTesting({});
    test::TakeMessageBoxes();
  }
  ASSERT_GT(writes, 0);
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("stopped after write " + std::to_string(k - 1) + " of " + std::to_string(writes));
    Program p;
    p.Start(road.mouse);
    ASSERT_FALSE(HasFatalFailure());
    int seen = 0;
    Run(p, road, [&seen, k](const fs::path&) { return ++seen < k; });
    // The process ends there: nothing it would still write on its way out is written.
    p.f.window.reset();
    test::ProcessEvents(20);
    SetAtomicWriteHookForTesting({});
    test::TakeMessageBoxes();
    p.f.boxes.clear();

    p.Start(road.mouse);
    ASSERT_FALSE(HasFatalFailure());
    SimulatedDevice& device = road.mouse ? *p.f.mouse : *p.f.keyboard;
    const int slot = road.mouse ? p.w().Mouse().CurrentProfile() : p.w().Keyboard().CurrentSlot();
    const test::DeviceHolds held = test::HoldsOf(device, slot);
    if (!road.mouse) {
      // The page's "A" is the keyboard's.
      const KeyAction a{held.slot.keys[kAIndex * 4], held.slot.keys[kAIndex * 4 + 1],
                        held.slot.keys[kAIndex * 4 + 2], held.slot.keys[kAIndex * 4 + 3]};
      EXPECT_EQ(a, FuncmatchAction(p.w().Keyboard().Model().slotMaps[static_cast<size_t>(slot)].at("btn_KBKey_A").keyCode,
                                   kAIndex));
    }
    // The page and the files hold what the device holds: written whole from them, it stays as
    // it is.
    if (road.mouse) {
      p.w().Mouse().StartMouseApply(true, {.forced = true});
    } else {
      p.w().Keyboard().StartApply(true, {.imported = true});
    }
    ASSERT_TRUE(p.Idle());
    EXPECT_TRUE(test::HoldsOf(device, slot) == held);
    test::TakeMessageBoxes();
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, StoppedRunsRoad, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace zorv
