// main() for the tests that run on a real desktop: Xvfb with the openbox window manager is
// started first and the QApplication connects to it (the xcb platform). Listing the tests
// starts nothing; without the desktop the tests skip (Desktop::Current() is null) and the
// application runs offscreen. The application is the program's own (SkinQtApplication).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Desktop.h"
#include "skin/SkinQtApplication.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  std::unique_ptr<zorv::test::Desktop> desktop;
  std::string why;
  if (!listing) desktop = zorv::test::Desktop::Start(&why);
  if (desktop) {
    setenv("DISPLAY", desktop->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    if (!listing) std::fprintf(stderr, "no desktop: %s\n", why.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  zorv::test::Desktop::SetCurrent(desktop.get());
  int result = 0;
  {
    zorv::SkinQtApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  zorv::test::Desktop::SetCurrent(nullptr);
  return result;
}
