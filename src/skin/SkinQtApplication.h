#pragma once

// The Qt application object of the program (made by CSkinApplication) and of the window
// tests' main: a QApplication whose event delivery takes every exception a handler lets
// through (skin/EventLoopGuard.h), so that none reaches Qt's event loop, which cannot carry
// one and would end the program. Program code above the skin never includes this header.

#include <QApplication>

namespace zorv {

class SkinQtApplication : public QApplication {
 public:
  SkinQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zorv
