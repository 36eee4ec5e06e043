// Imports the user starts in the real main window with the simulated devices (the protocol's
// pauses taken out), at the sizes users reach: a keyboard exchange file carrying 1000 macros
// (10 groups of 100, each macro as long as the keyboard takes), a macro group file of 1000
// macros. Each run imports the file, answers the question, and waits until the import and the
// apply after it have ended; the groups it brought are taken out again between the runs. Reported per import,
// never timed as a test:
//   ui_block_ms    the longest time the UI thread was busy with one thing (the command itself,
//                  or one event it handled afterwards until the import settled)
//   total_ms       from the command to the end of the import and of the apply after it
//   bytes_written  the sizes of the files the import wrote (whole-file writes)
//   file_mb        the size of the imported file
//   peak_mb        the program's resident memory at its highest during the import, above
//                  what it held before
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "MainWindowBench.h"
#include "macro/MacroFile.h"
#include "macro/MacroPage.h"
#include "platform/AtomicFile.h"
#include "skin/FileDialog.h"
#include "keyboard/KeyboardPage.h"
#include "keyboard/KeyboardProfileMenu.h"

const zorv::bench::MainWindowBench& zorv::bench::ThisBench() {
  static const MainWindowBench bench{"bench_imports", "zorv-bench-imports", true};
  return bench;
}

namespace {

using namespace zorv;
using zorv::bench::LongestMacro;
using zorv::bench::BytesWritten;
using zorv::bench::FilesOf;
using zorv::bench::FileState;
using zorv::bench::World;

constexpr int kMacros = 1000;

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:").
int64_t StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      int64_t kb = 0;
      status >> kb;
      return kb;
    }
  }
  return 0;
}

// The peak of the resident memory starts again from what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `count` macros in groups of `perGroup`, with names of their own.
std::vector<MacroGroup> Groups(int count, int perGroup, const std::string& tag) {
  std::vector<MacroGroup> groups;
  const MacroActions body = LongestMacro();
  for (int m = 0; m < count; ++m) {
    if (m % perGroup == 0) {
      MacroGroup group;
      group.GrpGuid = "{" + tag + "-" + std::to_string(m / perGroup) + "}";
      group.GrpName = u"Imported " + CDuiString::Formatted(u"%d", m / perGroup).str();
      groups.push_back(std::move(group));
    }
    MacroEntry macro;
    macro.MacroGuid = "{" + tag + "-macro-" + std::to_string(m) + "}";
    macro.MacroName = u"Macro " + CDuiString::Formatted(u"%d", m).str();
    macro.macData = body;
    groups.back().MacroInfo.push_back(std::move(macro));
  }
  return groups;
}

// One import: the file chosen in the dialog, `command` started, the counters added up. The
// groups the import brought are taken out afterwards.
struct Counters {
  double block = 0;
  double totalMs = 0;
  int64_t bytes = 0;
  double peakMb = 0;
  int runs = 0;
  void Report(benchmark::State& state, const std::filesystem::path& file) const {
    if (runs == 0) return;
    state.counters["ui_block_ms"] = block;
    state.counters["total_ms"] = totalMs / runs;
    state.counters["bytes_written"] = static_cast<double>(bytes) / runs;
    state.counters["peak_mb"] = peakMb;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  }
};

void ImportOnce(const std::filesystem::path& file, const std::function<void()>& command, Counters& counters) {
  World& world = World::Get();
  const std::set<std::string> held = [&] {
    std::set<std::string> guids;
    for (const MacroGroup& g : world.store().Groups()) guids.insert(g.GrpGuid);
    return guids;
  }();
  SetFileDialogHook([file](HWND, const FileDialogRequest&) { return file; });
  const FileState before = FilesOf(world.folder());
  const int64_t rssBefore = StatusKb("VmRSS:");
  ResetPeakMemory();
  QElapsedTimer timer;
  timer.start();
  counters.block = std::max(counters.block, world.Timed(command));
  counters.totalMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
  counters.peakMb = std::max(counters.peakMb, static_cast<double>(StatusKb("VmHWM:") - rssBefore) / 1024.0);
  counters.bytes += BytesWritten(before, FilesOf(world.folder()));
  ++counters.runs;
  SetFileDialogHook({});
  if (world.store().Groups().size() == held.size()) std::fprintf(stderr, "the import brought no group\n");
  world.store().EditGroups([&](std::vector<MacroGroup>& groups) {
    std::erase_if(groups, [&](const MacroGroup& g) { return !held.contains(g.GrpGuid); });
  });
  world.store().SaveMacroConfig();
  world.Settle();
}

// A keyboard exchange file of the current profile carrying 1000 macros, imported through the
// keyboard page's menu.
void BM_KeyboardImport(benchmark::State& state) {
  World& world = World::Get();
  world.w().Pages().OpenDevicePage(world.w().Session().KindEntry(DeviceKind::Keyboard), u"ClickDevice");
  world.Settle();
  const std::filesystem::path file = world.folder() / "macros.KB.Config";
  {
    nlohmann::json document = world.w().Keyboard().Model().BuildExportCurJson();
    nlohmann::json groups = nlohmann::json::array();
    for (const MacroGroup& group : Groups(kMacros, 100, "kb")) groups.push_back(MacroGroupToJson(group));
    document["MacroGrpInfo"] = std::move(groups);
    WriteFileAtomic(file, document.dump());
  }
  Counters counters;
  for (auto _ : state) ImportOnce(file, [&] { world.w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Import"); }, counters);
  counters.Report(state, file);
}
BENCHMARK(BM_KeyboardImport)->Iterations(3)->Unit(benchmark::kMillisecond);

// A macro group file of 1000 macros, imported through the macro tab's menu.
void BM_MacroGroupImport(benchmark::State& state) {
  World& world = World::Get();
  const std::filesystem::path file = world.folder() / "macros.Macro.Config";
  WriteFileAtomic(file, MacroGroupText(Groups(kMacros, kMacros, "group")[0]));
  if (auto* tab = ControlCast<COptionUI>(world.Find(u"btn_Mac"))) tab->Selected(true, true);
  world.Click(u"btn_Mac");
  world.Settle();
  Counters counters;
  for (auto _ : state) ImportOnce(file, [&] { world.w().Pages().OwnMacroPage()->OnMacroMenuCommand(macro_page::kGroupImportItem); }, counters);
  counters.Report(state, file);
}
BENCHMARK(BM_MacroGroupImport)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
