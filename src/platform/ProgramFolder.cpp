#include "ProgramFolder.h"

#include <string>
#include <system_error>

namespace zorv {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path ResolveProgramPath(const std::filesystem::path& programFolder,
                                         std::string_view windowsStylePath) {
  std::string p(windowsStylePath);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path path(p);
  if (path.is_absolute()) return path.lexically_normal();
  return (programFolder / path).lexically_normal();
}

}  // namespace zorv
