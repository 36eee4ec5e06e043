/*
 * Reads and writes the JSON form of lighting records and key bindings, tolerating damage value by
 * value. A reader calls OpenConfigJson, passes the document through the Read functions, which
 * collect what they cannot take in Problems, and ends with FinishRead, which sets the status,
 * keeps a damaged file aside and logs. A value that cannot be taken leaves its target as it was,
 * so targets must hold their factory values before reading starts.
 */
#include "deviceconfig/ConfigJson.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace configjson {
namespace {

constexpr int kColourMembers = kLedColours;

// Keeps the file aside and logs the outcome of a read that was not whole.
void Conclude(ConfigFileRead& read) {
  if (read.status == ConfigFileRead::Status::Unreadable || read.status == ConfigFileRead::Status::NotJson ||
      read.status == ConfigFileRead::Status::Damaged) {
    // Must run before Message is logged below, because that text names the kept copy or the reason
    // there is none.
    const KeptAside kept = KeepFileAside(read.file);
    if (kept.copy) {
      read.keptCopy = *kept.copy;
    } else {
      read.keepError = kept.error;
    }
  }
  // Limits the log for a badly damaged file: 25 problems give 20 lines and one that says 5 more.
  // The read itself keeps the whole list.
  constexpr size_t kMaxLoggedProblems = 20;
  for (size_t i = 0; i < read.problems.size() && i < kMaxLoggedProblems; ++i) {
    LogWarning(read.file.string() + ": " + read.problems[i]);
  }
  if (read.problems.size() > kMaxLoggedProblems) {
    LogWarning(read.file.string() + ": " + std::to_string(read.problems.size() - kMaxLoggedProblems) +
               " more problem(s)");
  }
  if (!read.ok()) LogWarning(read.Message());
}

}  // namespace

void Problems::Add(std::string_view where, std::string_view what) {
  std::string line(where);
  line += ": ";
  line += what;
  lines.push_back(std::move(line));
}

std::optional<int> ToInt(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Tested before the signed case because is_number_integer is also true for unsigned values, and
  // one above the int64 range would turn negative there.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  }
  if (value.is_number_float()) {
    const double v = std::trunc(value.get<double>());
    // Written as a negated range test so that NaN is refused too; converting an out-of-range
    // double to int would be undefined. Fractions are cut toward zero, so 2.9 gives 2 and -2.9
    // gives -2.
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  return std::nullopt;
}

std::optional<uint32_t> ToColour(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1u : 0u;
  // Integers keep their low 32 bits, so a colour stored as the signed number -1 comes back as
  // 0xFFFFFFFF.
  if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<uint32_t>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double v = std::trunc(value.get<double>());
    if (!(v >= -2147483648.0 && v <= 4294967295.0)) return std::nullopt;
    // A negative double goes through int64_t because converting it straight to an unsigned type is
    // undefined; -1.0 then gives 0xFFFFFFFF, like the integer -1.
    return v < 0 ? static_cast<uint32_t>(static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

std::optional<std::string> ToText(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return Utf8ToAnsi(value.get_ref<const std::string&>());
}

const json& Scalar(const json& value) {
  const json* v = &value;
  // Descends into the last element until it meets a plain value: [1, [2, 3]] gives 3. An empty
  // array or object ends the walk and is returned itself, which ToInt then refuses. The result
  // refers into the given value and must not outlive it.
  while ((v->is_array() || v->is_object()) && !v->empty()) {
    v = v->is_array() ? &v->back() : &std::prev(v->end()).value();
  }
  return *v;
}

const json* Member(const json& object, std::string_view name) {
  // Lets callers look up members without checking the type first; a value that is no object simply
  // has none. The pointer returned is into the object.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const json* ObjectMember(const json& object, std::string_view name, bool required, Problems& problems) {
  const json* member = Member(object, name);
  if (member == nullptr) {
    // Absence is reported only for a required member, but a member of the wrong type is reported
    // either way.
    if (required) problems.Add(name, "missing");
    return nullptr;
  }
  if (!member->is_object()) {
    problems.Add(name, "not an object");
    return nullptr;
  }
  return member;
}

namespace {

void ReadScalarField(const json& record, const char* name, int32_t& field, const std::string& where,
                     Problems& problems) {
  const json* member = Member(record, name);
  if (member == nullptr) {
    problems.Add(where + "." + name, "missing");
    return;
  }
  // Goes through Scalar, so a number wrapped in an array is accepted: [5] sets the field to 5.
  if (const auto v = ToInt(Scalar(*member))) {
    field = *v;
  } else {
    problems.Add(where + "." + name, "not a number");
  }
}

}  // namespace

void ReadLedRecord(const json& record, LedMode& mode, const std::string& where, Problems& problems,
                   std::string_view colourPrefix) {
  // Done before any check, so the mode has its full number of colours even when the record is
  // refused; colours already present keep their values.
  mode.colours.resize(kColourMembers);
  if (!record.is_object()) {
    problems.Add(where, "not a lighting record");
    return;
  }
  for (int j = 0; j < kColourMembers; ++j) {
    const std::string name = std::string(colourPrefix) + std::to_string(j);
    const json* place = Member(record, name);
    // Elements after the second are ignored, but a shorter array is refused, since both positions
    // are read below.
    if (place == nullptr || !place->is_array() || place->size() < 2) {
      problems.Add(where + "." + name, place == nullptr ? "missing" : "not a pair [enabled, colour]");
      continue;
    }
    const auto enabled = ToInt((*place)[0]);
    const auto colour = ToColour((*place)[1]);
    // Both halves must convert before either is stored, so a half-readable pair cannot mix a file
    // value with a factory value.
    if (!enabled || !colour) {
      problems.Add(where + "." + name, "not a pair of numbers");
      continue;
    }
    mode.colours[static_cast<size_t>(j)] = {*enabled, *colour};
  }
  ReadScalarField(record, "brightnessvalue", mode.brightnessvalue, where, problems);
  ReadScalarField(record, "curselmode", mode.curselmode, where, problems);
  ReadScalarField(record, "directionsel", mode.directionsel, where, problems);
  ReadScalarField(record, "frequencyvalue", mode.frequencyvalue, where, problems);
}

void ReadLedSet(const json& records, LedSet& set, const std::string& where, Problems& problems,
                std::string_view colourPrefix) {
  // Covers the modes that the loop below does not reach, whether the list is too short or no list
  // at all.
  for (LedMode& mode : set) mode.colours.resize(kColourMembers);
  if (!records.is_array()) {
    problems.Add(where, "not a list of lighting records");
    return;
  }
  // A short list gives one problem for the whole set, and the modes without a record keep their
  // values. Records beyond the set are ignored without a problem.
  if (records.size() < set.size()) {
    problems.Add(where, "holds " + std::to_string(records.size()) + " lighting records instead of " +
                            std::to_string(set.size()));
  }
  for (size_t m = 0; m < set.size() && m < records.size(); ++m) {
    ReadLedRecord(records[m], set[m], where + "[" + std::to_string(m) + "]", problems, colourPrefix);
  }
}

json LedRecordJson(const LedMode& mode, std::string_view colourPrefix) {
  json record = json::object();
  record["curselmode"] = mode.curselmode;
  record["brightnessvalue"] = mode.brightnessvalue;
  record["frequencyvalue"] = mode.frequencyvalue;
  record["directionsel"] = mode.directionsel;
  for (int j = 0; j < kColourMembers; ++j) {
    // A mode with too few colours is padded with default ones, so the record has each colour
    // member that ReadLedRecord looks for.
    const LedColour place =
        static_cast<size_t>(j) < mode.colours.size() ? mode.colours[static_cast<size_t>(j)] : LedColour{};
    record[std::string(colourPrefix) + std::to_string(j)] = json::array({place.enabled, place.colour});
  }
  return record;
}

json LedSetJson(const LedSet& set, std::string_view colourPrefix) {
  json records = json::array();
  for (const LedMode& mode : set) records.push_back(LedRecordJson(mode, colourPrefix));
  return records;
}

bool ReadCode(const json& value, int& code, const std::string& where, Problems& problems) {
  // Takes the value as it stands, without Scalar, so a code wrapped in an array is refused. On
  // failure the code is unchanged.
  if (const auto v = ToInt(value)) {
    code = *v;
    return true;
  }
  problems.Add(where, "not a key code");
  return false;
}

void ReadBinding(const json& value, std::string& grpGuid, std::string& macGuid, std::string_view idMember,
                 int& memId, const std::string& where, Problems& problems) {
  const json* grp = Member(value, "grpGuid");
  const json* mac = Member(value, "macGuid");
  const auto grpText = grp ? ToText(*grp) : std::nullopt;
  const auto macText = mac ? ToText(*mac) : std::nullopt;
  if (!grpText || !macText) {
    problems.Add(where, "not a binding {\"grpGuid\", \"macGuid\"} of two texts");
    return;
  }
  // The id is optional: when absent, memId keeps its value and the binding is still taken. One
  // that is present but not a number refuses the whole binding, which is why the outputs are
  // assigned last.
  std::optional<int> id;
  if (const json* idValue = Member(value, idMember)) {
    id = ToInt(*idValue);
    if (!id) {
      problems.Add(where + "." + std::string(idMember), "not a number");
      return;
    }
  }
  grpGuid = *grpText;
  macGuid = *macText;
  if (id) memId = *id;
}

json BindingJson(const std::string& grpGuid, const std::string& macGuid, std::string_view idMember,
                 int memId) {
  json binding = json::object();
  binding[std::string(idMember)] = memId;
  binding["grpGuid"] = grpGuid;
  binding["macGuid"] = macGuid;
  return binding;
}

// When this returns false, the outcome is already logged and any copy made, so FinishRead must not
// follow. When it returns true, nothing is concluded yet and the caller ends with FinishRead.
bool OpenConfigJson(const std::filesystem::path& file, json& document, ConfigFileRead& read,
                    ConfigJsonAhead* ahead) {
  read = ConfigFileRead{};
  read.file = file;
  std::error_code ec;
  // A failed existence check does not count as a missing file: with ec set, control goes on to the
  // Unreadable branch.
  if (!std::filesystem::exists(file, ec) && !ec) {
    read.status = ConfigFileRead::Status::NoFile;
    Conclude(read);
    return false;
  }
  std::string bytes;
  if (ec || !ReadWholeFile(file, bytes)) {
    read.status = ConfigFileRead::Status::Unreadable;
    Conclude(read);
    return false;
  }
  // The bytes are read first even when a parse was prepared ahead, because Take is given them
  // along with the path. Without a result from it, they are parsed here.
  std::optional<ParsedJson> parsed = ahead != nullptr ? ahead->Take(file, bytes) : std::nullopt;
  if (!parsed) parsed = ParseConfigJson(bytes);
  if (parsed->error) {
    read.status = ConfigFileRead::Status::NotJson;
    read.problems.push_back(*parsed->error);
    Conclude(read);
    return false;
  }
  document = std::move(parsed->document);
  if (!document.is_object()) {
    read.status = ConfigFileRead::Status::NotJson;
    read.problems.push_back("the document is not a JSON object");
    Conclude(read);
    return false;
  }
  return true;
}

void FinishRead(ConfigFileRead& read, Problems& problems) {
  // Moves the lines out of problems, so call this once, after the last value has been read. A read
  // with no problems keeps its Loaded status, and Conclude then neither copies nor logs anything.
  read.problems = std::move(problems.lines);
  if (!read.problems.empty()) read.status = ConfigFileRead::Status::Damaged;
  Conclude(read);
}

}  // namespace configjson
}  // namespace zorv
