#pragma once

// What may be handed to the desktop's opener when the text comes from a file (the "link_"
// values of the settings file, a document named by a skin): a web or mail address (http,
// https, mailto) or a local document. Never a program: any other address scheme (which
// could start a registered handler), a file with an execute permission and a desktop entry
// (which openers run) are refused. The text is only ever one argument of the opener.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorv {

struct OpenTarget {
  enum class Kind { Address, LocalFile };
  Kind kind = Kind::Address;
  std::string address;         // Kind::Address: the address as written (blanks around cut)
  std::filesystem::path file;  // Kind::LocalFile: the absolute path of an existing file
};

// The target for `text`, or nothing with the reason in `why`. A path may be written with "\"
// or "/", absolute, relative to the program folder, or as a "file:" address.
std::optional<OpenTarget> CheckOpenTarget(std::string_view text, const std::filesystem::path& programFolder,
                                          std::string* why = nullptr);

}  // namespace zorv
