#pragma once

#include <string>

namespace zorv {

// Runs the program: everything the entry point does after the process started. A start
// while another instance runs hands over to it and returns 0 at once.
int RunApplication(int argc, char** argv);

// The command-line text after the program name: the arguments joined by single blanks.
std::string CommandLineText(int argc, char** argv);

}  // namespace zorv
