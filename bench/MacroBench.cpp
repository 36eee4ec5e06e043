// The macro file: saving and loading a large store (100 groups of 50 macros of 100 actions,
// and twice that), whole and split into its text and file parts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "macro/MacroFile.h"
#include "macro/MacroStore.h"

namespace {

using namespace zorv;

// Builds the same data on each call, so runs can be compared: `groups` groups of 50 macros with
// 100 actions each. Arg 100 thus gives 5,000 macros and 500,000 actions.
std::vector<MacroGroup> MakeStore(int groups) {
  std::vector<MacroGroup> store;
  for (int g = 0; g < groups; ++g) {
    MacroGroup group;
    group.GrpGuid = "6F9619FF-8B86-4011-B42D-" + std::to_string(100000000000 + g);
    // Letters repeat after 26 groups (group 26 is "Group A" again); the GUID is what tells groups
    // apart.
    group.GrpName = u"Group " + std::u16string(1, static_cast<char16_t>(u'A' + g % 26));
    for (int m = 0; m < 50; ++m) {
      MacroEntry macro;
      // Stays unique while a group has at most 100 macros: group 1, macro 0 ends in 100000000100,
      // after group 0's last at 100000000049.
      macro.MacroGuid = "7F9619FF-8B86-4011-B42D-" + std::to_string(100000000000 + g * 100 + m);
      macro.MacroName = u"\u5B8F " + std::u16string(1, static_cast<char16_t>(u'0' + m % 10));
      MacroActions& a = macro.macData;
      a.macRpt = 1;
      a.num = 100;
      for (int i = 0; i < 100; ++i) {
        // Every seventh action (i = 6, 13, ... 97, 14 in all) has the value 0xF6, state 6 and an
        // extVal pair; the others cycle through values 4 to 43 with states 1 and 2. Delays run
        // from 20 to 3683, so the numbers differ in length.
        a.macVal[i] = static_cast<uint8_t>(i % 7 == 6 ? 0xF6 : 4 + i % 40);
        a.macSta[i] = static_cast<uint8_t>(i % 7 == 6 ? 6 : 1 + i % 2);
        a.macDly[i] = static_cast<uint32_t>(20 + i * 37);
        if (i % 7 == 6) a.extVal[i] = {static_cast<uint16_t>(i), 300};
      }
      group.MacroInfo.push_back(macro);
    }
    store.push_back(std::move(group));
  }
  return store;
}

// A store of the benchmark's size in a folder of its own under the temporary folder (on
// the same disk as the program's files here).
struct FilledStore {
  // Fills the store in memory without calling SaveMacroConfig, so a benchmark that only loads has
  // to save first.
  explicit FilledStore(const benchmark::State& state)
      : folder(std::filesystem::temp_directory_path() / "zorv-bench-macro") {
    std::filesystem::create_directories(folder / "res/MacroVesk/MacroData");
    const std::vector<MacroGroup> groups = MakeStore(static_cast<int>(state.range(0)));
    store.EditGroups([&](std::vector<MacroGroup>& g) { g = groups; });
  }
  ~FilledStore() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  // Must stay declared after `folder`, which its initializer reads.
  CMacroStore store{folder};
};

void SetCounters(benchmark::State& state, size_t bytes) {
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// A failed save marks the run as an error, so its time is not reported as a result.
void Save(benchmark::State& state, CMacroStore& store) {
  if (!store.SaveMacroConfig().ok) state.SkipWithError("save failed");
}

void Load(benchmark::State& state, CMacroStore& store) {
  if (store.LoadMacroConfig().status != MacroLoadResult::Status::Loaded) state.SkipWithError("load failed");
}

void BM_SaveAndLoad(benchmark::State& state) {
  FilledStore s(state);
  for (auto _ : state) {
    Save(state, s.store);
    Load(state, s.store);
  }
  SetCounters(state, std::filesystem::file_size(s.store.FilePath()));
}
BENCHMARK(BM_SaveAndLoad)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Save(benchmark::State& state) {
  FilledStore s(state);
  for (auto _ : state) Save(state, s.store);
}
BENCHMARK(BM_Save)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The one save before the loop is untimed and gives each load its file.
void BM_Load(benchmark::State& state) {
  FilledStore s(state);
  Save(state, s.store);
  for (auto _ : state) Load(state, s.store);
}
BENCHMARK(BM_Load)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The text alone, without the disk: what the program itself spends.
void BM_WriteText(benchmark::State& state) {
  const std::vector<MacroGroup> groups = MakeStore(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    // Starts over in each iteration, so MB shows the size of one text, not the sum of three.
    bytes = 0;
    WriteMacroFileText(groups, [&](std::string_view piece) { bytes += piece.size(); });
  }
  SetCounters(state, bytes);
}
BENCHMARK(BM_WriteText)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadText(benchmark::State& state) {
  const std::string text = MacroFileText(MakeStore(static_cast<int>(state.range(0))));
  // The group count is handed to DoNotOptimize so the compiler can't drop the parse as unused.
  for (auto _ : state) benchmark::DoNotOptimize(ReadMacroFileText(text).groups.size());
  SetCounters(state, text.size());
}
BENCHMARK(BM_ReadText)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
