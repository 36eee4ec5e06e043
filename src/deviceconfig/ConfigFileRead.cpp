/*
 * Turns the recorded outcome of reading configuration files into notices and one-line messages,
 * and fixes the text form in which JSON documents are written.
 */
#include "deviceconfig/ConfigFileRead.h"

#include <nlohmann/json.hpp>

namespace zorv {

std::string DumpConfigJson(const nlohmann::json& document) {
  // Bytes that are not valid UTF-8 are written as the replacement character; the default handler
  // would throw and the document would not be written.
  return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<FileNotice> FileNotices(const std::vector<ConfigFileRead>& reads) {
  std::vector<FileNotice> notices;
  for (const ConfigFileRead& read : reads) {
    if (read.keptCopy.empty()) continue;
    FileNotice notice;
    notice.file = read.file;
    notice.keptCopy = read.keptCopy;
    notices.push_back(std::move(notice));
  }
  return notices;
}

std::string ConfigFileRead::Message() const {
  const std::string name = file.string();
  std::string text;
  // The first two cases return at once, since they have no kept file to report. The others fall
  // through to the closing sentence, where a kept copy takes precedence over the error.
  switch (status) {
    case Status::Loaded:
      return {};
    case Status::NoFile:
      return name + " is missing; factory values are used in its place.";
    case Status::Unreadable:
      text = name + " cannot be read; factory values are used in its place.";
      break;
    case Status::NotJson:
      text = name + " is not a valid configuration file (" + (problems.empty() ? "" : problems.front()) +
             "); factory values are used in its place.";
      break;
    case Status::Damaged:
      text = name + " could not be read whole: " + std::to_string(problems.size()) +
             " value(s) hold factory values (" + (problems.empty() ? "" : problems.front()) + ").";
      break;
  }
  if (!keptCopy.empty()) {
    text += " The file as it was is kept as " + keptCopy.string() + ".";
  } else if (!keepError.empty()) {
    text += " No copy of it could be kept (" + keepError + ").";
  }
  return text;
}

}  // namespace zorv
