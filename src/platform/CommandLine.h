#pragma once

#include <string>

namespace zorv {

// What the command line asks of a start, read by Qt's command-line parser before anything
// else runs: no display is opened and no file is read or written to answer it. The program
// takes its options and no other argument:
//   -silent, --silent   a silent start (the autostart entry's): the window is hidden after
//                       the start when the settings ask to start hidden
//   -h, --help          the help, on standard output
//   -v, --version       the program's name and version, on standard output
// A word after a single dash is one option ("-silent" is the option silent, not -s -i ...).
// Qt's own options of every Qt program (-platform, -display, -style, ...) are let through to
// the application object, unlisted in the help. Anything else is refused.
struct StartRequest {
  enum class Kind { Run, Answer, Refuse };
  Kind kind = Kind::Run;
  // Answer: the text for standard output; Refuse: the message for standard error. Both end
  // with a line break.
  std::string text;
  bool silent = false;  // Run: a silent start
};
StartRequest ReadCommandLine(int argc, char** argv);

}  // namespace zorv
