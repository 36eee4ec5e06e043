// Opening the device catalogue at start: the shipped archive is decrypted, inflated,
// extracted and parsed, and every entry is probed on a bus with both sample devices.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "device/catalogue/DeviceCatalogue.h"
#include "device/catalogue/FindDev.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
  static const fs::path folder = [] {
    zorv::SetLogSink([](zorv::LogLevel, std::string_view) {});
    const fs::path f = fs::temp_directory_path() / "zorv-bench-catalogue";
    fs::create_directories(f / "res/Home/Icons");
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, f / "res/Home/Icons/Ndevice.zip",
                  fs::copy_options::overwrite_existing);
    return f;
  }();
  return folder;
}

void BM_ReadDeviceCatalogue(benchmark::State& state) {
  zorv::CatalogueSettings settings;
  settings.programFolder = ProgramFolder();
  for (auto _ : state) benchmark::DoNotOptimize(zorv::ReadDeviceCatalogue(settings));
}
BENCHMARK(BM_ReadDeviceCatalogue);

void BM_LoadAndProbe(benchmark::State& state) {
  zorv::SimulatedBackend backend;
  backend.AddSampleKeyboard();
  backend.AddSampleMouse();
  zorv::CatalogueSettings settings;
  settings.programFolder = ProgramFolder();
  for (auto _ : state) {
    zorv::FindDev find(backend, settings);
    find.LoadDeviceCatalogue();
    benchmark::DoNotOptimize(find.entries().data());
  }
}
BENCHMARK(BM_LoadAndProbe);

}  // namespace
