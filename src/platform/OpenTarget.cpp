/*
 * Decides whether a text names something that may be opened, and as what. Web and mail addresses
 * are accepted as written; a "file:" address is decoded to a path, and a text without a scheme is
 * taken as a path already. Both kinds of path then pass the same checks on the file itself. Each
 * refusal gives its reason through `why` when the caller passed one.
 */
#include "OpenTarget.h"

#include <sys/stat.h>

#include "ProgramFolder.h"
#include "TextHelpers.h"

namespace zorv {
namespace {

std::optional<OpenTarget> Refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// The scheme of an address ("http" of "http://..."), lower-cased; empty when the text has
// none. One letter before ":" is a drive letter, not a scheme.
std::string SchemeOf(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The first character must be a letter and no other signs may occur, so "10:30.txt" and "my
    // notes:1.txt" are treated as paths.
    if (!(alpha || (i > 0 && other))) return {};
  }
  return AsciiLower(text.substr(0, colon));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file:" address (local host only), percent escapes decoded.
std::optional<std::string> FileAddressPath(std::string_view address) {
  std::string_view rest = address.substr(5);  // after "file:"
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && AsciiLower(host) != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // An escape needs both digits: in "a%20" i is 1 and i + 2 is 3, the last index, while "a%2" is
    // refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = HexDigit(rest[i + 1]);
    const int lo = HexDigit(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return path;
}

}  // namespace

std::optional<OpenTarget> CheckOpenTarget(std::string_view text, const std::filesystem::path& programFolder,
                                          std::string* why) {
  const std::string value = Trim(text);
  if (value.empty()) return Refuse(why, "nothing to open");
  if (HasControlCharacters(value)) return Refuse(why, "the text holds control characters");
  const std::string scheme = SchemeOf(value);
  std::string pathText = value;
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    OpenTarget target;
    target.kind = OpenTarget::Kind::Address;
    target.address = value;
    return target;
  }
  if (scheme == "file") {
    std::optional<std::string> path = FileAddressPath(value);
    // Checked again after decoding, since an escape such as %0A brings in a control character that
    // the first check could not see.
    if (!path || path->empty() || HasControlCharacters(*path)) return Refuse(why, "not a local file address");
    pathText = *path;
  } else if (!scheme.empty()) {
    return Refuse(why, "addresses of the kind \"" + scheme + ":\" are not opened");
  }
  const std::filesystem::path file = ResolveProgramPath(programFolder, pathText);
  struct stat st {};
  // stat follows links, so the type and the execute bits are those of the link's target; folders
  // and devices are refused here too.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(why, "no such document");
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return Refuse(why, "a program is not opened");
  if (AsciiLower(file.extension().string()) == ".desktop")
    return Refuse(why, "a desktop entry is not opened");
  OpenTarget target;
  target.kind = OpenTarget::Kind::LocalFile;
  target.file = file;
  return target;
}

}  // namespace zorv
