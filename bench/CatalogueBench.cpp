// Opening the device catalogue at start. A first start decrypts, inflates and extracts the
// shipped archive and parses it; a later start finds the extraction record of an unchanged
// archive and takes the catalogue from it. Both are timed, the first start with the record
// removed before each run (outside the timing), then the catalogue probed on a bus with both
// sample devices. A first start with the catalogue at its bound (kMaxCatalogueEntries entries)
// reports the flushes it asks of the disk before the window's first paint (the extraction)
// and after it (the flush of what it wrote and its record).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "FileCounters.h"
#include "ZipWriter.h"
#include "device/catalogue/DeviceCatalogue.h"
#include "device/catalogue/FindDev.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/AtomicFile.h"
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

// A first start with an archive of kMaxCatalogueEntries entries: the sample catalogue and
// pictures of 4 KB.
void BM_CatalogueFirstStartAtTheBound(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "zorv-bench-catalogue-bound";
  fs::remove_all(folder);
  fs::create_directories(folder / zorv::kCatalogueFolder);
  std::vector<zorv::ZipWriterEntry> entries(1);
  entries[0].name = std::string(zorv::kCatalogueFileName);
  zorv::ReadWholeFile(fs::path(ZORV_SOURCE_DIR) / "tools/catalogue/Ndevice.json", entries[0].data);
  for (int i = 1; i < zorv::kMaxCatalogueEntries; ++i) {
    zorv::ZipWriterEntry e;
    e.name = "pictures/p" + std::to_string(i) + ".png";
    e.data.resize(4096);
    for (size_t b = 0; b < e.data.size(); ++b) e.data[b] = static_cast<char>((b * 31 + static_cast<size_t>(i)) & 0xFF);
    entries.push_back(std::move(e));
  }
  zorv::WriteFileAtomic(folder / zorv::kCatalogueArchivePath,
                        zorv::WriteZipArchive(entries, zorv::kDefaultCataloguePassword));
  const fs::path record = folder / zorv::kCatalogueFolder / zorv::kCatalogueExtractionRecord;
  zorv::CatalogueSettings settings;
  settings.programFolder = folder;
  int64_t before = 0;
  int64_t after = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(record);
    state.ResumeTiming();
    zorv::CatalogueFlush later;
    const zorv::bench::FileCounts read;
    benchmark::DoNotOptimize(zorv::ReadDeviceCatalogue(settings, &later));
    before += read.Take().flushes;
    state.PauseTiming();
    const zorv::bench::FileCounts flush;
    later.Run();
    after += flush.Take().flushes;
    state.ResumeTiming();
    ++runs;
  }
  const bool recorded = fs::exists(record);
  fs::remove_all(folder);
  if (!recorded) {
    state.SkipWithError("the first start left no extraction record: it did not extract");
    return;
  }
  state.counters["entries"] = zorv::kMaxCatalogueEntries;
  state.counters["flushes_before_paint"] = static_cast<double>(before) / static_cast<double>(runs);
  state.counters["flushes_after_paint"] = static_cast<double>(after) / static_cast<double>(runs);
}
BENCHMARK(BM_CatalogueFirstStartAtTheBound)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
