// Started by bench_startup and bench_resources, once per measurement: writes "painted" to
// standard output when the first paint of its window is done.
//   zorv_startup_probe bare      a plain Qt window that paints one label, then ends
//   zorv_startup_probe           the whole program, as its entry point runs it (the probe is
//                                copied into a program folder beside a res/ tree; the HID
//                                backend and the Qt platform come from the environment);
//                                ends after the first paint of the main window, or keeps
//                                running when ZORV_PROBE_STAY is set (ended by SIGTERM);
//                                ZORV_PROBE_SHOT=<file.png> keeps a picture of that paint
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"

namespace {

void SayPainted() {
  std::printf("painted\n");
  std::fflush(stdout);
}

// Reports the first paint of the top-level window named `windowName` (any window when
// empty) once that paint pass is over, and ends the program unless told to stay.
class FirstPaint : public QObject {
 public:
  FirstPaint(QString windowName, bool stay) : windowName_(std::move(windowName)), stay_(stay) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    const QWidget* top = static_cast<QWidget*>(watched)->window();
    if (!windowName_.isEmpty() && top->objectName() != windowName_) return false;
    done_ = true;
    // After the whole window is painted (children paint in the same pass).
    const bool stay = stay_;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    QTimer::singleShot(0, [stay, window] {
      // ZORV_PROBE_SHOT=<file.png>: the painted window kept as a picture, to look at by hand.
      if (const char* shot = std::getenv("ZORV_PROBE_SHOT"))
        window->grab().save(QString::fromLocal8Bit(shot));
      SayPainted();
      if (!stay) QCoreApplication::exit(0);
    });
    return false;
  }

 private:
  QString windowName_;
  bool stay_;
  bool done_ = false;
};

// The program's own run: the probe is installed as soon as its application object exists.
void InstallProgramProbe() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The main window's object name is its window class, the instance name of the settings.
  const zorv::SettingsFile settings = zorv::SettingsFile::InProgramFolder(zorv::ProgramFolder());
  const QString name = QString::fromStdString(settings.Text(zorv::setting::kMutexName));
  auto* probe = new FirstPaint(name, std::getenv("ZORV_PROBE_STAY") != nullptr);
  probe->setParent(qApp);
  qApp->installEventFilter(probe);
}

bool programRun = false;

void InstallIfProgram() {
  if (programRun) InstallProgramProbe();
}
Q_COREAPP_STARTUP_FUNCTION(InstallIfProgram)

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "bare") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(990, 690);
    QLabel label("Zorv", &window);
    label.move(20, 20);
    FirstPaint probe(QString(), false);
    app.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
  }
  if (argc == 1) {
    programRun = true;
    return zorv::RunApplication(argc, argv);
  }
  std::fprintf(stderr, "usage: %s [bare]\n", argv[0]);
  return 2;
}
