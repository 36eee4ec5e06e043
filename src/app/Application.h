#pragma once

namespace zorv {

// Runs the program: everything the entry point does after the process started.
int RunApplication(int argc, char** argv);

}  // namespace zorv
