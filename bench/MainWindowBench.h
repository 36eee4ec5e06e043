#pragma once

// The real main window run by a benchmark: the program on a temporary copy of res/ with the
// simulated devices (the protocol's pauses taken out), the UI thread's events timed, and the
// files the program wrote. The executable that includes it says what it runs (ThisBench).

#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "EventLoop.h"
#include "app/MainWindow.h"
#include "device/PauseClock.h"
#include "device/catalogue/DeviceEntry.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/SettingsFile.h"
#include "ui/ProgramWindows.h"

namespace zorv::bench {

// What one benchmark executable runs: its name, its temporary folder, whether the sample mouse
// is there beside the keyboard.
struct MainWindowBench {
  const char* name;
  const char* folder;
  bool mouse = false;
};
// Defined by the executable.
const MainWindowBench& ThisBench();

// The UI thread's events, each timed: the longest since Reset is the longest block.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    longest_ = std::max(longest_, timer.nsecsElapsed());
    return handled;
  }
  void Reset() { longest_ = 0; }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
  // Counts the time the thread waits for events (a modal box's loop waits too).
  void WatchWaits() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { waiting_.start(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
      if (waiting_.isValid()) waited_ += waiting_.nsecsElapsed();
      waiting_.invalidate();
    });
  }
  qint64 WaitedNs() const { return waited_; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
  QElapsedTimer waiting_;
  qint64 waited_ = 0;
};

using FileState = std::map<std::filesystem::path, std::pair<std::filesystem::file_time_type, uintmax_t>>;

inline FileState FilesOf(const std::filesystem::path& folder) {
  FileState files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path()] = {e.last_write_time(), e.file_size()};
  }
  return files;
}

// The sizes of the files written since `before` (new ones and ones whose time or size moved).
inline int64_t BytesWritten(const FileState& before, const FileState& after) {
  int64_t bytes = 0;
  for (const auto& [path, state] : after) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != state) bytes += static_cast<int64_t>(state.second);
  }
  return bytes;
}

// Key presses and releases with one-second pauses: `count` actions.
inline MacroActions Actions(int count) {
  MacroActions a;
  a.num = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<size_t>(i);
    a.macVal[at] = static_cast<uint8_t>(0x04 + i % 20);
    a.macSta[at] = static_cast<uint8_t>(1 - i % 2);
    a.macDly[at] = 1000;
  }
  return a;
}

// As many of those as stay within what the keyboard takes: close to 500 device bytes.
inline MacroActions LongestMacro() {
  int count = 2;
  while (count + 2 <= kMaxMacroActions && !MacroExceedsDevice(Actions(count + 2))) count += 2;
  return Actions(count);
}

// The program on a temporary copy of res/ with the sample keyboard (and the sample mouse when the
// benchmark asks for it), created once for all runs.
class World {
 public:
  // Made once and left to the process's end (Qt's own statics go before a static world would).
  static World& Get() {
    static World* world = new World;
    return *world;
  }

  CZorvMainWnd& w() { return *window_; }
  CMacroStore& store() { return window_->MacroStore(); }
  SimulatedDevice& keyboard() { return *keyboard_; }
  SimulatedDevice* mouse() { return mouse_.get(); }
  TimedApplication& app() { return *app_; }
  RecordingPauseClock& clock() { return clock_; }
  const std::filesystem::path& folder() const { return folder_; }
  CControlUI* Find(const char16_t* name) { return window_->PaintManager().FindControl(name); }

  // Sends the control a click as the window does, timed with what follows until the keyboard
  // is idle and the events are handled; the longest block is kept.
  double Click(const char16_t* name) {
    CControlUI* control = Find(name);
    if (control == nullptr) {
      std::fprintf(stderr, "no control %s\n", CDuiString(name).ToUtf8().c_str());
      return 0;
    }
    return Timed([&] { window_->PaintManager().SendNotify(control, DUI_MSGTYPE_CLICK); });
  }
  double Timed(const std::function<void()>& step) {
    app_->Reset();
    const qint64 waitedBefore = app_->WaitedNs();
    QElapsedTimer timer;
    timer.start();
    step();
    // The step's own time, without the waits of a modal box's loop inside it.
    const double direct = static_cast<double>(timer.nsecsElapsed() - (app_->WaitedNs() - waitedBefore)) / 1e6;
    Settle();
    return std::max(direct, app_->LongestMs());
  }
  void Settle() {
    const auto idle = [this] { return !window_->Keyboard().IsBusy() && !window_->Mouse().IsBusy(); };
    RunUntil(idle, 120000);
    RunUntil([] { return false; }, 60);
    RunUntil(idle, 120000);
  }

 private:
  World() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static std::string name = ThisBench().name;
    static char* argv[] = {name.data(), nullptr};
    app_ = std::make_unique<TimedApplication>(argc, argv);
    SetLogSink([](LogLevel level, std::string_view line) {
      if (level >= LogLevel::Warning) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    namespace fs = std::filesystem;
    folder_ = fs::temp_directory_path() / ThisBench().folder;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() / ThisBench().folder); });
    fs::copy(fs::path(ZORV_SOURCE_DIR) / "res", folder_ / "res", fs::copy_options::recursive);
    fs::create_directories(folder_ / "res/Home/Icons");
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, folder_ / "res/Home/Icons/Ndevice.zip", fs::copy_options::overwrite_existing);
    SettingsFile::InProgramFolder(folder_).Write(setting::kResPath, "res/SkinDark");
    keyboard_ = backend_.AddSampleKeyboard();
    if (ThisBench().mouse) mouse_ = backend_.AddSampleMouse();
    MainWindowSetup setup;
    setup.programFolder = folder_;
    setup.backend = &backend_;
    setup.pauseClock = &clock_;
    setup.keyboardLayout = layout_.get();
    setup.deviceSettleMs = 0;
    window_ = MakeMainWindow(std::move(setup));
    CPaintManagerUI::ReloadSkin();
    window_->Create(nullptr, window_->GetWindowClassName(), kMainWindowStyle, 0, 0, 0, 990, 690);
    RunUntil([this] { return window_->StartupFinished(); }, 60000);
    app_->WatchWaits();
    Settle();
    // A box the page shows (a macro over the device budget) is answered at once, as by a
    // user who only glances at it; its few milliseconds count with the change.
    boxes_.setInterval(1);
    QObject::connect(&boxes_, &QTimer::timeout, [] {
      if (auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"MsgWnd", {})));
          box != nullptr && box->IsWindowVisible()) {
        box->Close(1);
      }
    });
    boxes_.start();
  }

  std::unique_ptr<TimedApplication> app_;
  std::filesystem::path folder_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  std::shared_ptr<SimulatedDevice> mouse_;
  RecordingPauseClock clock_;
  std::unique_ptr<KeyboardLayout> layout_ = FixedKeyboardLayout::Us();
  std::unique_ptr<CZorvMainWnd> window_;
  QTimer boxes_;
};


}  // namespace zorv::bench
