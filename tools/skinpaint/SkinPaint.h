#pragma once

// The skin pictures of Zorv, drawn from one description (tools/skinpaint/skins.json):
// a palette per skin set, the look of each control placed by a position file, and a few
// stand-alone pictures. For every position file the description names, the container's
// background and its three state sheets (normal, hovered, pressed) are drawn at the
// container's size, each control's look at the rectangle the position file gives it, and
// written under the file names the position file itself uses.

#include <filesystem>
#include <string>
#include <vector>

namespace zorv::skinpaint {

struct Result {
  std::vector<std::filesystem::path> written;  // relative to the output folder
  std::string error;                           // empty when everything was drawn
};

// Reads the description and the position files under `resRoot` (the res folder of the
// sources) and writes the pictures under `outRoot` (a res folder), creating folders.
Result Generate(const std::filesystem::path& description, const std::filesystem::path& resRoot,
                const std::filesystem::path& outRoot);

}  // namespace zorv::skinpaint
