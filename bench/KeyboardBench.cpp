// The keyboard load that runs whenever the keyboard page opens (feature file, matrix, the
// two multi-slot documents, every profile file), and the profile save that follows every
// apply, on the shipped sample keyboard.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "keyboard/KeyboardProfiles.h"

namespace {

std::filesystem::path SampleCopy() {
  const auto dir = std::filesystem::temp_directory_path() / "zorv-bench-keyboard";
  std::filesystem::remove_all(dir);
  std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "KeyboardVesk" / "KeyboardA", dir,
                        std::filesystem::copy_options::recursive);
  return dir;
}

void BM_LoadKeyboard(benchmark::State& state) {
  const auto dir = SampleCopy();
  zorv::KeyboardConfigModel model;
  zorv::KeyboardProfiles profiles(model);
  for (auto _ : state) benchmark::DoNotOptimize(profiles.LoadProfiles(dir).ok());
}
BENCHMARK(BM_LoadKeyboard)->Unit(benchmark::kMillisecond);

void BM_SaveCurrentProfile(benchmark::State& state) {
  const auto dir = SampleCopy();
  zorv::KeyboardConfigModel model;
  zorv::KeyboardProfiles profiles(model);
  profiles.LoadProfiles(dir);
  for (auto _ : state) benchmark::DoNotOptimize(profiles.SaveCurrentProfile().ok());
}
BENCHMARK(BM_SaveCurrentProfile)->Unit(benchmark::kMillisecond);

}  // namespace
