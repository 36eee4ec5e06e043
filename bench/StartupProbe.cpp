// Started by bench_startup and bench_resources, once per measurement: writes "painted" to
// standard output when the first paint of its window is done.
//   zorv_startup_probe bare      a plain Qt window that paints one label, then ends
//   zorv_startup_probe           the whole program, as its entry point runs it (the probe is
//                                copied into a program folder beside a res/ tree; the HID
//                                backend and the Qt platform come from the environment);
//                                ends after the first paint of the main window, or keeps
//                                running when ZORV_PROBE_STAY is set (ended by SIGTERM);
//                                ZORV_PROBE_SHOT=<file.png> keeps a picture of that paint;
//                                ZORV_PROBE_PAGES set: after the first paint it waits for the
//                                start-up's applies, then opens every page of both sample
//                                devices in both skin sets through the window's own controls,
//                                writes "rss <step> <bytes>" after the start and after each
//                                page (its resident memory), then "toured", and ends;
//                                ZORV_PROBE_SHOTS=<folder> keeps a picture of each step
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "EventLoop.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "device/catalogue/DeviceEntry.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"

namespace {

using zorv::bench::RunUntil;

void SayPainted() {
  std::printf("painted\n");
  std::fflush(stdout);
}

long ResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return 1024 * std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Every page of both devices in both skin sets, opened as a user opens them: the header's
// device choice and the pages' tabs. Each is painted before its memory is taken.
void TourPages(QWidget* top, const QString& windowName) {
  using namespace zorv;
  auto* main =
      dynamic_cast<CZorvMainWnd*>(CWindowWnd::FromHandle(FindWindow(CDuiString(windowName.toStdU16String()), {})));
  if (main == nullptr) return;
  const auto idle = [main] { return !main->Keyboard().IsBusy() && !main->Mouse().IsBusy(); };
  const auto settle = [&] {
    RunUntil(idle, 30000);
    top->repaint();
    RunUntil([] { return false; }, 300);
  };
  // ZORV_PROBE_SHOTS=<folder>: a picture of the window after each step, to look at by hand.
  const char* shots = std::getenv("ZORV_PROBE_SHOTS");
  const auto report = [&](std::string step) {
    std::printf("rss %s %ld\n", step.c_str(), ResidentBytes());
    std::fflush(stdout);
    std::replace(step.begin(), step.end(), '/', '-');
    if (shots != nullptr) top->grab().save(QString::fromLocal8Bit(shots) + "/" + QString::fromStdString(step) + ".png");
  };
  const auto find = [main](const char16_t* name) { return main->PaintManager().FindControl(name); };
  const auto choose = [&](const char16_t* name) {
    if (auto* option = ControlCast<COptionUI>(find(name))) {
      option->Selected(true);
    } else if (CControlUI* control = find(name)) {
      main->PaintManager().SendNotify(control, DUI_MSGTYPE_CLICK);
    }
    settle();
  };
  RunUntil([main] { return main->StartupFinished(); }, 30000);
  settle();
  report("start");
  struct Page {
    DeviceKind kind;
    const char16_t* tab;
    const char* name;
  };
  const Page pages[] = {{DeviceKind::Keyboard, u"opt_KBPage_Key", "keyboard-keys"},
                        {DeviceKind::Keyboard, u"opt_KBPage_Light", "keyboard-lighting"},
                        {DeviceKind::Keyboard, u"btn_Mac", "macros"},
                        {DeviceKind::Mouse, u"opt_Mouse_Key", "mouse-keys"},
                        {DeviceKind::Mouse, u"opt_Mouse_Dpi", "mouse-dpi"},
                        {DeviceKind::Mouse, u"opt_Mouse_Light", "mouse-lighting"}};
  for (const char* skin : {"first-set", "other-set"}) {
    DeviceKind shownKind = DeviceKind::None;
    for (const Page& page : pages) {
      if (page.kind != shownKind) {
        if (CControlUI* back = find(u"btn_kb_main"); back != nullptr && back->IsVisible()) choose(u"btn_kb_main");
        main->Pages().OpenDevicePage(main->Session().KindEntry(page.kind), u"ClickDevice");
        settle();
        shownKind = page.kind;
      }
      choose(page.tab);
      report(std::string(skin) + "/" + page.name);
    }
    choose(u"ChangeSkin");
  }
  std::printf("toured\n");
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
    const QString name = windowName_;
    QTimer::singleShot(0, [stay, window, name] {
      // ZORV_PROBE_SHOT=<file.png>: the painted window kept as a picture, to look at by hand.
      if (const char* shot = std::getenv("ZORV_PROBE_SHOT"))
        window->grab().save(QString::fromLocal8Bit(shot));
      SayPainted();
      if (std::getenv("ZORV_PROBE_PAGES") != nullptr) {
        TourPages(window, name);
        QCoreApplication::exit(0);
      } else if (!stay) {
        QCoreApplication::exit(0);
      }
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
