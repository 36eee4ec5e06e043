// Opening the device catalogue at start. A first start decrypts, inflates and extracts the
// shipped archive and parses it; a later start finds the extraction record of an unchanged
// archive and takes the catalogue from it. Both are timed, the first start with the record
// removed before each run (outside the timing), then the catalogue probed on a bus with both
// sample devices.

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
    fs::create_directories(f / zorv::kCatalogueFolder);
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, f / zorv::kCatalogueArchivePath, fs::copy_options::overwrite_existing);
    return f;
  }();
  return folder;
}

fs::path ExtractionRecord() {
  return ProgramFolder() / zorv::kCatalogueFolder / zorv::kCatalogueExtractionRecord;
}

// A user's first start: nothing extracted yet.
void BM_CatalogueFirstStart(benchmark::State& state) {
  zorv::CatalogueSettings settings;
  settings.programFolder = ProgramFolder();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(ExtractionRecord());
    state.ResumeTiming();
    benchmark::DoNotOptimize(zorv::ReadDeviceCatalogue(settings));
  }
  if (fs::exists(ExtractionRecord())) return;
  state.SkipWithError("the first start left no extraction record: it did not extract");
}
BENCHMARK(BM_CatalogueFirstStart)->Unit(benchmark::kMicrosecond);

// Every later start: the record says the archive is the one extracted.
void BM_CatalogueLaterStart(benchmark::State& state) {
  zorv::CatalogueSettings settings;
  settings.programFolder = ProgramFolder();
  zorv::ReadDeviceCatalogue(settings);  // the first start, unmeasured
  for (auto _ : state) benchmark::DoNotOptimize(zorv::ReadDeviceCatalogue(settings));
}
BENCHMARK(BM_CatalogueLaterStart)->Unit(benchmark::kMicrosecond);

// A later start's catalogue, probed on a bus with both sample devices.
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
BENCHMARK(BM_LoadAndProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
