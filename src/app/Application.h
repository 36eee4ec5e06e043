#pragma once

namespace zorv {

// Runs the program: everything the entry point does after the process started. --help and
// --version answer on standard output and return 0, a command line the program does not take
// is refused on standard error with 2 (platform/CommandLine.h), both before anything else.
// A start while another instance runs hands over to it and returns 0 at once.
int RunApplication(int argc, char** argv);

}  // namespace zorv
