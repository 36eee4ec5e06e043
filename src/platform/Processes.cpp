/*
 * Builds the process list from the folders below /proc. ListProcesses picks the entries named by a
 * process id, and UserOf and ExeName read the details from each one's files. Processes can end
 * during the walk, so the list is a series of separate reads, not one frozen moment.
 */
#include "Processes.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zorv {
namespace {

std::string ExeName(const std::filesystem::path& procEntry) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(procEntry / "exe", ec);
  if (!ec && !exe.empty()) {
    std::string name = exe.filename().string();
    // The kernel adds this suffix to the link when the program's file was removed or replaced
    // while running: "/opt/tool (deleted)" gives "tool".
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.ends_with(kDeleted)) name.erase(name.size() - kDeleted.size());
    return name;
  }
  std::ifstream comm(procEntry / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The effective user of a process, from the "Uid:" line of its status (its /proc entry's
// owner is root for a process that changed its user).
std::optional<uid_t> UserOf(const std::filesystem::path& procEntry) {
  std::ifstream status(procEntry / "status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    // The line lists the real user id first and the effective one second.
    std::istringstream ids(line.substr(4));
    uid_t real = 0;
    uid_t effective = 0;
    if (ids >> real >> effective) return effective;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> ListProcesses() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::nullopt;
  std::vector<ProcessEntry> list;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    int pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "self" fails to parse, and "12ab" stops before its end.
    if (err != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    const std::optional<uid_t> user = UserOf(entry.path());
    if (!user) continue;  // gone meanwhile
    list.push_back({pid, ExeName(entry.path()), *user});
  }
  std::sort(list.begin(), list.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return list;
}

}  // namespace zorv
