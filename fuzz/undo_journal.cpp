// An undo journal (".zorv-undo-<8 letters or digits>") that a stopped change seems to have
// left in a device's folder, read by the start's recovery of the data folder.
//
// Whatever the journal says, nothing outside the recovered folder changes or appears: the
// files beside it keep their bytes, nothing new shows up beside it or outside the scratch
// folder. Inside, the journal is either used (gone, its files put back) or set aside
// (renamed, kept as it was), and a second start finds nothing more to do.
#include "FuzzSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FileChange.h"

using namespace zorv;

namespace {

constexpr const char* kJournal = "res/KeyboardVesk/KeyboardA/Config/.zorv-undo-aaaaaaaa";
// The user's files outside the recovered folder, and their bytes.
constexpr std::pair<const char*, const char*> kOutside[] = {
    {"outside/bashrc", "the user's shell"}, {"outside/Documents/doc.txt", "a document"}, {"res2/Set.ini", "[Set]\n"}};
// Files inside that the journal may name.
constexpr std::pair<const char*, const char*> kInside[] = {
    {"res/MacroVesk/Macro.json", "{}"}, {"res/KeyboardVesk/KeyboardA/Config/KBConfig.json", "{\"KBconfig\":{}}"}};

std::set<std::filesystem::path> Names(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.insert(it->path().lexically_relative(folder));
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view journal = fuzz::Text(data, size);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  for (const auto& [file, bytes] : kOutside) scratch.Write(file, bytes);
  for (const auto& [file, bytes] : kInside) scratch.Write(file, bytes);
  scratch.Write(kJournal, journal);
  std::set<std::filesystem::path> before = Names(scratch.root());
  const std::filesystem::path res = scratch.root() / "res";

  const Recovery first = RecoverInterruptedChanges(res);
  for (const auto& [file, bytes] : kOutside) {
    std::string now;
    if (!ReadWholeFile(scratch.root() / file, now) || now != bytes) fuzz::Fail(std::string("changed ") + file);
  }
  for (const std::filesystem::path& name : Names(scratch.root())) {
    const std::string text = name.generic_string();
    if (!before.count(name) && !text.starts_with("res/")) fuzz::Fail("appeared outside the recovered folder: " + text);
  }
  for (const std::filesystem::path& file : first.restored) {
    const std::filesystem::path inside = file.lexically_relative(res);
    if (inside.empty() || *inside.begin() == "..") fuzz::Fail("put back outside the recovered folder: " + file.string());
  }
  std::error_code ec;
  const bool journalThere = std::filesystem::exists(std::filesystem::symlink_status(scratch.root() / kJournal, ec));
  if (first.errors.empty()) {
    if (journalThere) fuzz::Fail("the journal was neither used nor set aside");
    if (first.changes + static_cast<int>(first.setAside.size()) != 1) fuzz::Fail("one journal, not one outcome");
    if (!first.setAside.empty()) {
      std::string kept;
      if (!ReadWholeFile(first.setAside.front(), kept, read_limit::kJournal) || kept != journal)
        fuzz::Fail("the journal set aside is not kept as it was");
    }
    const Recovery second = RecoverInterruptedChanges(res);
    if (second.changes != 0 || !second.setAside.empty() || !second.restored.empty())
      fuzz::Fail("a second start found more to do");
  }
  scratch.CheckNothingOutside();
  return 0;
}
