// Settings-file reads and writes: every INI value is read from disk when it is needed,
// so a read must stay cheap on a file of realistic size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PrivateProfile.h"

namespace {

std::filesystem::path MakeIni() {
  const auto dir = std::filesystem::temp_directory_path() / "zorv-bench-ini";
  std::filesystem::create_directories(dir);
  const auto file = dir / "Set.ini";
  std::ofstream out(file, std::ios::trunc);
  for (int s = 0; s < 10; ++s) {
    out << "[Section" << s << "]\r\n";
    for (int k = 0; k < 20; ++k) out << "Key" << k << "=value " << s * 100 + k << "\r\n";
    out << "\r\n";
  }
  return file;
}

void BM_ReadValue(benchmark::State& state) {
  const auto file = MakeIni();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorv::PrivateProfile::GetString(file, "Section9", "Key19", "", 260));
  }
}
BENCHMARK(BM_ReadValue);

void BM_WriteValue(benchmark::State& state) {
  const auto file = MakeIni();
  int i = 0;
  for (auto _ : state) zorv::PrivateProfile::WriteInt(file, "Section5", "Key7", ++i);
}
BENCHMARK(BM_WriteValue);

}  // namespace
