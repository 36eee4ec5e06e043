#pragma once

// The home page of the main window takes the positions and pictures of its controls from
// the position file "/Home/Home.json" of the active skin set.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorv {

class CPaintManagerUI;

inline constexpr std::u16string_view kHomeLayoutMissingText = u"The layout file of the home page could not be opened.";

class HomeLayout {
 public:
  explicit HomeLayout(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

  // The root folder of the skin set the layout is loaded from ("./" + [Init] ResPath); set
  // before each load.
  std::string root;

  // What the message box says when the file cannot be opened, and its caption, in the
  // language of the window.
  std::u16string missingText{kHomeLayoutMissingText};
  std::u16string caption = u"Tip";

  // Loads root + "/Home/Home.json" (relative roots are taken from the program folder) and
  // applies it to the main window's controls. Without the file, a system message box says
  // so (missingText) and the home page keeps the positions of its skin file. With keepShown
  // the controls keep whether they are shown (the layout of another skin set).
  void LoadHomeLayout(CPaintManagerUI& pm, bool keepShown = false) const;

  std::filesystem::path FilePath() const;

 private:
  std::filesystem::path programFolder_;
};

}  // namespace zorv
