// main() for the tests that build windows: the program's application object (a QApplication
// whose event delivery takes a handler's exception, SkinQtApplication) on the offscreen
// platform (unless the environment names another one), then every GoogleTest case.
#include "skin/SkinQtApplication.h"
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zorv::SkinQtApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
