// Started by bench_startup, once per measurement: builds a window offscreen and writes one
// line to standard output when its first paint is done, then ends.
//   zorv_startup_probe bare          a plain Qt window that paints one label
//   zorv_startup_probe skin <dist>   the program's main window from <dist>/res (MainWnd.xml
//                                    with the home page)
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/MainWindow.h"
#include "skin/SkinTesting.h"
#include "skin/UIManager.h"
#include "skin/WindowImplBase.h"

namespace {

// Ends the program once the window has painted for the first time.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* top) : top_(top) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == top_) {
      done_ = true;
      // After the whole window is painted (children paint in the same pass).
      QTimer::singleShot(0, [] {
        std::printf("painted\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  QWidget* top_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc >= 2 && std::strcmp(argv[1], "bare") == 0) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(990, 690);
    QLabel label("Zorv", &window);
    label.move(20, 20);
    FirstPaint probe(&window);
    app.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
  }
  if (argc >= 3 && std::strcmp(argv[1], "skin") == 0) {
    zorv::CSkinApplication app(argc, argv);
    std::unique_ptr<zorv::CZorvMainWnd> window = zorv::MakeMainWindow(argv[2]);
    window->Create(nullptr, window->GetWindowClassName(), 0x86C80000u, 0, 0, 0, 990, 690);  // not yet shown
    FirstPaint probe(zorv::WidgetOfWindow(window.get()));
    qApp->installEventFilter(&probe);
    window->CenterWindow();
    window->ShowWindow(true);
    return zorv::CPaintManagerUI::MessageLoop();
  }
  std::fprintf(stderr, "usage: %s bare | skin <dist folder>\n", argv[0]);
  return 2;
}
