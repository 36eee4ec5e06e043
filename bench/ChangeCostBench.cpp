// Single changes a user makes in the real main window with the simulated keyboard (the
// protocol's pauses taken out), at the sizes users reach: a key change with 1000 macros of 500
// actions each in the macro file, a full write of a 500-byte macro bound to 1 key and to 48
// keys, an action inserted into a 500-action macro and that macro selected. Reported per
// change, never timed as a test:
//   ui_block_ms    the longest time the UI thread was busy with one thing (the click itself,
//                  or one event it handled afterwards until the change settled)
//   bytes_written  the sizes of the files the change wrote (whole-file writes)
//   frames         the frames the keyboard received
//   device_s       the protocol's pauses the frames asked for (what a real keyboard takes)
//   rows_made      action rows made anew (insert, select)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EventLoop.h"
#include "app/MainWindow.h"
#include "device/PauseClock.h"
#include "device/catalogue/DeviceEntry.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroPage.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/SettingsFile.h"
#include "ui/ProgramWindows.h"

namespace {

using namespace zorv;
using zorv::bench::RunUntil;

// The UI thread's events, each timed: the longest since Reset is the longest block.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    longest_ = std::max(longest_, timer.nsecsElapsed());
    return handled;
  }
  void Reset() { longest_ = 0; }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
  // Counts the time the thread waits for events (a modal box's loop waits too).
  void WatchWaits() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { waiting_.start(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
      if (waiting_.isValid()) waited_ += waiting_.nsecsElapsed();
      waiting_.invalidate();
    });
  }
  qint64 WaitedNs() const { return waited_; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
  QElapsedTimer waiting_;
  qint64 waited_ = 0;
};

using FileState = std::map<std::filesystem::path, std::pair<std::filesystem::file_time_type, uintmax_t>>;

FileState FilesOf(const std::filesystem::path& folder) {
  FileState files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path()] = {e.last_write_time(), e.file_size()};
  }
  return files;
}

// The sizes of the files written since `before` (new ones and ones whose time or size moved).
int64_t BytesWritten(const FileState& before, const FileState& after) {
  int64_t bytes = 0;
  for (const auto& [path, state] : after) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != state) bytes += static_cast<int64_t>(state.second);
  }
  return bytes;
}

// Key presses and releases with one-second pauses: `count` actions.
MacroActions Actions(int count) {
  MacroActions a;
  a.num = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<size_t>(i);
    a.macVal[at] = static_cast<uint8_t>(0x04 + i % 20);
    a.macSta[at] = static_cast<uint8_t>(1 - i % 2);
    a.macDly[at] = 1000;
  }
  return a;
}

// As many of those as stay within what the keyboard takes: close to 500 device bytes.
MacroActions LongestMacro() {
  int count = 2;
  while (count + 2 <= kMaxMacroActions && !MacroExceedsDevice(Actions(count + 2))) count += 2;
  return Actions(count);
}

// The program on a temporary copy of res/ with the sample keyboard, created once for all runs.
class World {
 public:
  // Made once and left to the process's end (Qt's own statics go before a static world would).
  static World& Get() {
    static World* world = new World;
    return *world;
  }

  CZorvMainWnd& w() { return *window_; }
  CMacroStore& store() { return window_->MacroStore(); }
  SimulatedDevice& keyboard() { return *keyboard_; }
  TimedApplication& app() { return *app_; }
  RecordingPauseClock& clock() { return clock_; }
  const std::filesystem::path& folder() const { return folder_; }
  CControlUI* Find(const char16_t* name) { return window_->PaintManager().FindControl(name); }

  // Sends the control a click as the window does, timed with what follows until the keyboard
  // is idle and the events are handled; the longest block is kept.
  double Click(const char16_t* name) {
    CControlUI* control = Find(name);
    if (control == nullptr) {
      std::fprintf(stderr, "no control %s\n", CDuiString(name).ToUtf8().c_str());
      return 0;
    }
    return Timed([&] { window_->PaintManager().SendNotify(control, DUI_MSGTYPE_CLICK); });
  }
  double Timed(const std::function<void()>& step) {
    app_->Reset();
    const qint64 waitedBefore = app_->WaitedNs();
    QElapsedTimer timer;
    timer.start();
    step();
    // The step's own time, without the waits of a modal box's loop inside it.
    const double direct = static_cast<double>(timer.nsecsElapsed() - (app_->WaitedNs() - waitedBefore)) / 1e6;
    Settle();
    return std::max(direct, app_->LongestMs());
  }
  void Settle() {
    RunUntil([this] { return !window_->Keyboard().IsBusy(); }, 120000);
    RunUntil([] { return false; }, 60);
    RunUntil([this] { return !window_->Keyboard().IsBusy(); }, 120000);
  }

 private:
  World() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_change_cost";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<TimedApplication>(argc, argv);
    SetLogSink([](LogLevel level, std::string_view line) {
      if (level >= LogLevel::Warning) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    namespace fs = std::filesystem;
    folder_ = fs::temp_directory_path() / "zorv-bench-change-cost";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() / "zorv-bench-change-cost"); });
    fs::copy(fs::path(ZORV_SOURCE_DIR) / "res", folder_ / "res", fs::copy_options::recursive);
    fs::create_directories(folder_ / "res/Home/Icons");
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, folder_ / "res/Home/Icons/Ndevice.zip", fs::copy_options::overwrite_existing);
    SettingsFile::InProgramFolder(folder_).Write(setting::kResPath, "res/SkinDark");
    keyboard_ = backend_.AddSampleKeyboard();
    MainWindowSetup setup;
    setup.programFolder = folder_;
    setup.backend = &backend_;
    setup.pauseClock = &clock_;
    setup.keyboardLayout = layout_.get();
    setup.deviceSettleMs = 0;
    window_ = MakeMainWindow(std::move(setup));
    CPaintManagerUI::ReloadSkin();
    window_->Create(nullptr, window_->GetWindowClassName(), kMainWindowStyle, 0, 0, 0, 990, 690);
    RunUntil([this] { return window_->StartupFinished(); }, 60000);
    app_->WatchWaits();
    Settle();
    // A box the page shows (a macro over the device budget) is answered at once, as by a
    // user who only glances at it; its few milliseconds count with the change.
    boxes_.setInterval(1);
    QObject::connect(&boxes_, &QTimer::timeout, [] {
      if (auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"MsgWnd", {})));
          box != nullptr && box->IsWindowVisible()) {
        box->Close(1);
      }
    });
    boxes_.start();
  }

  std::unique_ptr<TimedApplication> app_;
  std::filesystem::path folder_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  RecordingPauseClock clock_;
  std::unique_ptr<KeyboardLayout> layout_ = FixedKeyboardLayout::Us();
  std::unique_ptr<CZorvMainWnd> window_;
  QTimer boxes_;
};

// `count` macros of `actions` actions each beside the sample's, in groups of 100, written to
// the macro file; 0 takes them away again.
void HoldMacros(int count, int actions) {
  World& world = World::Get();
  CMacroStore& store = world.store();
  store.EditGroups([](std::vector<MacroGroup>& groups) {
    std::erase_if(groups, [](const MacroGroup& g) { return g.GrpGuid.starts_with("bench-"); });
  });
  const MacroActions body = Actions(actions);
  store.EditGroups([&](std::vector<MacroGroup>& groups) {
    for (int m = 0; m < count; ++m) {
      if (m % 100 == 0) {
        MacroGroup group;
        group.GrpGuid = "bench-" + std::to_string(m / 100);
        group.GrpName = u"Bench " + CDuiString::Formatted(u"%d", m / 100).str();
        groups.push_back(std::move(group));
      }
      MacroEntry macro;
      macro.MacroGuid = "bench-macro-" + std::to_string(m);
      macro.MacroName = u"Macro " + CDuiString::Formatted(u"%d", m).str();
      macro.macData = body;
      groups.back().MacroInfo.push_back(std::move(macro));
    }
  });
  store.SaveMacroConfig();
  world.Settle();
}

// One key of the keyboard page changed through its panel, alternately to B and to C.
void BM_KeyChange(benchmark::State& state) {
  World& world = World::Get();
  HoldMacros(static_cast<int>(state.range(0)), 500);
  world.w().Pages().OpenDevicePage(world.w().Session().KindEntry(DeviceKind::Keyboard), u"ClickDevice");
  world.Settle();
  world.Click(u"btn_KBKey_S");
  world.Click(u"opt_KBSet_SoftKb");
  world.Click(u"ItemValue0x04_A");  // the first change builds what later ones reuse
  double block = 0;
  int64_t bytes = 0;
  int64_t frames = 0;
  int64_t changes = 0;
  for (auto _ : state) {
    const FileState before = FilesOf(world.folder());
    world.keyboard().ClearFrames();
    block = std::max(block, world.Click(changes % 2 == 0 ? u"ItemValue0x05_B" : u"ItemValue0x06_C"));
    bytes += BytesWritten(before, FilesOf(world.folder()));
    frames += static_cast<int64_t>(world.keyboard().Frames().size());
    ++changes;
  }
  state.counters["ui_block_ms"] = block;
  state.counters["bytes_written"] = static_cast<double>(bytes) / static_cast<double>(changes);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(changes);
  HoldMacros(0, 0);
}
BENCHMARK(BM_KeyChange)->ArgName("macros")->Arg(0)->Arg(1000)->Iterations(6)->Unit(benchmark::kMillisecond);

// The base layer of the first `count` keys of slot 0 with a place in the key matrix, bound to
// the first macro of the first group.
void BindKeys(int count) {
  World& world = World::Get();
  KeyboardConfigModel& model = world.w().Keyboard().Model();
  const MacroGroup& group = world.store().Groups()[0];
  const MacroEntry& macro = group.MacroInfo[0];
  model.currentSlot = 0;
  model.fnLayer = 0;
  int bound = 0;
  for (auto& [name, key] : model.slotMaps[0]) {
    if (bound == count) break;
    int row = 0;
    int column = 0;
    if (std::sscanf(key.matrixPos.c_str(), "%d_%d", &row, &column) != 2) continue;
    key.keyCode = kKeyCodeMacro;
    key.grpGuid = group.GrpGuid;
    key.macGuid = macro.MacroGuid;
    key.keyText = "M:macro";
    model.UpdateMemInMacro(name);
    ++bound;
  }
}

// The write that follows the edit of a bound macro, with a 500-byte macro on 1 or 48 keys.
void BM_FullWrite(benchmark::State& state) {
  World& world = World::Get();
  const MacroActions original = world.store().Groups()[0].MacroInfo[0].macData;
  world.store().EditGroups([](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = LongestMacro(); });
  BindKeys(static_cast<int>(state.range(0)));
  double block = 0;
  int64_t frames = 0;
  int64_t pauses = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    world.keyboard().ClearFrames();
    world.clock().Clear();
    block = std::max(block, world.Timed([&] { world.w().Keyboard().StartApply(true, {.macrosChanged = true}); }));
    frames += static_cast<int64_t>(world.keyboard().Frames().size());
    pauses += world.clock().TotalMs();
    ++runs;
  }
  state.counters["ui_block_ms"] = block;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(runs);
  state.counters["device_s"] = static_cast<double>(pauses) / 1000.0 / static_cast<double>(runs);
  world.store().EditGroups([&](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = original; });
  world.store().SaveMacroConfig();
  world.Settle();
}
BENCHMARK(BM_FullWrite)->ArgName("keys")->Arg(1)->Arg(48)->Iterations(3)->Unit(benchmark::kMillisecond);

// The macro tab with its first macro holding `actions` actions, selected; the action list.
CListUI* ShowLongMacro(int actions) {
  World& world = World::Get();
  world.store().EditGroups([&](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = Actions(actions); });
  world.store().SaveMacroConfig();
  if (auto* tab = ControlCast<COptionUI>(world.Find(u"btn_Mac"))) tab->Selected(true, true);
  world.Click(u"btn_Mac");
  MacroPage* page = world.w().Pages().OwnMacroPage();
  page->ReloadMacroTree();
  auto* tree = ControlCast<CTreeViewUI>(world.Find(macro_page::kTree));
  world.Timed([&] { tree->SelectItem(1, false, true); });
  world.Settle();
  auto* list = ControlCast<CListUI>(world.Find(macro_page::kActionList));
  if (list->GetCount() != actions) std::fprintf(stderr, "the action list shows %d rows, not %d\n", list->GetCount(), actions);
  return list;
}

std::set<CControlUI*> Rows(CListUI* list) {
  std::set<CControlUI*> rows;
  for (int i = 0; i < list->GetCount(); ++i) rows.insert(list->GetItemAt(i));
  return rows;
}

// An action inserted in the middle of a macro of 499 (taken out again between the runs).
void BM_InsertAction(benchmark::State& state) {
  World& world = World::Get();
  const MacroActions original = world.store().Groups()[0].MacroInfo[0].macData;
  CListUI* list = ShowLongMacro(static_cast<int>(state.range(0)) - 1);
  MacroPage* page = world.w().Pages().OwnMacroPage();
  double block = 0;
  int64_t bytes = 0;
  int64_t made = 0;
  int64_t inserts = 0;
  for (auto _ : state) {
    list->SelectItem(list->GetCount() / 2, false, false);
    const std::set<CControlUI*> before = Rows(list);
    const FileState files = FilesOf(world.folder());
    MacroActionRow row = page->Rows()[0];
    block = std::max(block, world.Timed([&] { page->OnActionPopupClosed(kInsertAfter, row); }));
    bytes += BytesWritten(files, FilesOf(world.folder()));
    for (int i = 0; i < list->GetCount(); ++i) made += before.count(list->GetItemAt(i)) == 0 ? 1 : 0;
    ++inserts;
    world.Click(macro_page::kDeleteButton);
  }
  state.counters["ui_block_ms"] = block;
  state.counters["bytes_written"] = static_cast<double>(bytes) / static_cast<double>(inserts);
  state.counters["rows_made"] = static_cast<double>(made) / static_cast<double>(inserts);
  world.store().EditGroups([&](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = original; });
  world.store().SaveMacroConfig();
}
BENCHMARK(BM_InsertAction)->ArgName("actions")->Arg(500)->Iterations(6)->Unit(benchmark::kMillisecond);

// The 500-action macro selected in the tree, after another macro.
void BM_SelectMacro(benchmark::State& state) {
  World& world = World::Get();
  const MacroActions original = world.store().Groups()[0].MacroInfo[0].macData;
  CListUI* list = ShowLongMacro(static_cast<int>(state.range(0)));
  auto* tree = ControlCast<CTreeViewUI>(world.Find(macro_page::kTree));
  double block = 0;
  int64_t made = 0;
  int64_t selections = 0;
  for (auto _ : state) {
    world.Timed([&] { tree->SelectItem(2, false, true); });
    const std::set<CControlUI*> before = Rows(list);
    block = std::max(block, world.Timed([&] { tree->SelectItem(1, false, true); }));
    for (int i = 0; i < list->GetCount(); ++i) made += before.count(list->GetItemAt(i)) == 0 ? 1 : 0;
    ++selections;
  }
  state.counters["ui_block_ms"] = block;
  state.counters["rows_made"] = static_cast<double>(made) / static_cast<double>(selections);
  world.store().EditGroups([&](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = original; });
  world.store().SaveMacroConfig();
}
BENCHMARK(BM_SelectMacro)->ArgName("actions")->Arg(500)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
