#include "app/Application.h"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "app/MainWindow.h"
#include "skin/Skin.h"
#include "device/hid/HidBackendFactory.h"
#include "platform/CommandLine.h"
#include "platform/DescriptorWatch.h"
#include "platform/ExitSignals.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "platform/SingleInstance.h"
#include "platform/ThreadName.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/ProgramWindows.h"

namespace zorv {

namespace {

// A start that cannot go on: said in the log and, where someone can see it, in a box (in the
// settings' language, English when there is none). The program then ends with a non-zero code.
// folder: the program's folder; the settings are the user's, the texts the shipped ones.
// A "%s" in the text is filled with `value`.
int StartFailure(const std::filesystem::path& folder, std::u16string_view key, std::u16string_view english,
                 const std::string& detail, const std::string& value = {}) {
  const ProgramFolders folders = LocateProgramFolders(folder);
  const SettingsFile settings =
      SettingsFile::InProgramFolder(folders.user.config.empty() ? folders.shipped : folders.user.config);
  // Settings that cannot be read name no language: English, not the language numbered 0.
  const int language = settings.Text(setting::kLanguage).empty() ? kLanguageEnglish : settings.Int(setting::kLanguage);
  const LanguageTexts texts = LoadLanguageTexts(LanguageFilePath(folders.shipped, language),
                                                LanguageFilePath(folders.shipped, kLanguageEnglish));
  std::u16string text = texts.messages.Text(key, english);
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, Utf8ToUtf16(value));
  LogError(Utf16ToUtf8(text) + " (" + detail + ")");
  SystemMessageBox(nullptr, CDuiString(text), CDuiString(texts.othersUI.Text(u"Zorv", u"Zorv")));
  return 1;
}

int Run(int argc, char** argv);

// An exception that came through the start (a file that could not be read before the event
// loop ran, or one from outside the loop's handlers): said in a box, and the program ends with
// a non-zero code, not with an abort.
int StartStopped(int argc, char** argv, const std::string& what) {
  try {
    const CSkinApplication app(argc, argv);
    return StartFailure(ProgramFolder(), u"StartFailed", u"The program cannot start: %s.", what, what);
  } catch (...) {
    std::fprintf(stderr, "The program cannot start: %s.\n", what.c_str());
    return 1;
  }
}

}  // namespace

int RunApplication(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return StartStopped(argc, argv, e.what());
  } catch (...) {
    return StartStopped(argc, argv, "an exception of unknown type");
  }
}

namespace {

int Run(int argc, char** argv) {
  // --help, --version and a command line the program does not take are answered before
  // anything is read, written or shown.
  const StartRequest start = ReadCommandLine(argc, argv);
  if (start.kind == StartRequest::Kind::Answer) {
    std::fputs(start.text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (start.kind == StartRequest::Kind::Refuse) {
    std::fputs(start.text.c_str(), stderr);
    return 2;
  }
  const std::filesystem::path folder = ProgramFolder();
  // The shipped tree is only read; an installation keeps what the program writes in the
  // user's folders, which the shipped files fill at the first start.
  const ProgramFolders folders = LocateProgramFolders(folder);
  const FillResult fill = FillUserFolders(folders);
  if (!fill.copied.empty()) {
    LogInfo(std::to_string(fill.copied.size()) + " shipped files copied into the user's folders (" +
            folders.user.config.string() + ", " + folders.user.data.string() + ")");
  }
  for (const std::string& error : fill.errors) LogError("user's folders: " + error);
  // Without a home there is nowhere to write: the shipped settings are read and the start
  // ends below.
  const bool noHome = folders.user.config.empty();
  SettingsFile settings = SettingsFile::InProgramFolder(noHome ? folders.shipped : folders.user.config);
  // A missing or incomplete settings file gets the values the program ships with.
  const SettingsFile::Completion completion =
      noHome ? SettingsFile::Completion{{}, false} : settings.CompleteWithDefaults();
  if (!completion.added.empty()) {
    LogWarning(settings.path().string() + ": " + std::to_string(completion.added.size()) +
               " settings were missing and take the shipped values");
  }
  // A later start asks the running instance for its window and ends, before it opens one.
  SingleInstance instance(settings.Text(setting::kMutexName));
  if (instance.Acquire() == SingleInstance::Result::HandedOver) return 0;

  CSkinApplication app(argc, argv);
  // The keyboard layout that names the keys (xkbcommon compiles a keymap for it) is opened
  // while the window is built; the key names wait for it where they need it first.
  const std::jthread keyboardLayout([] {
    NameThisThread("key layout");
    CurrentKeyboardLayout();
  });
  // Nowhere to keep the user's files: said as it is, and nothing reaches a device.
  if (noHome) {
    return StartFailure(folder, u"NoHomeFolder",
                        u"No home folder is known: neither HOME nor the XDG base directories name one, so your "
                        u"settings, configurations and macros have nowhere to be kept.",
                        "no home folder");
  }
  if (!fill.errors.empty()) {
    return StartFailure(folder, u"UserFoldersNotMade",
                        u"Your folders %s cannot be made or filled. Check that you can write to them and that the "
                        u"disk has room.",
                        fill.errors.front(), folders.user.config.string() + ", " + folders.user.data.string());
  }
  if (!completion.written) {
    return StartFailure(folder, u"SettingsNotWritable",
                        u"The settings file %s cannot be written. Check that you can write to its folder.",
                        settings.path().string() + " cannot be written", settings.path().string());
  }
  // Every relative path of the program is taken from the program folder.
  std::error_code ec;
  std::filesystem::current_path(folders.shipped, ec);
  const std::unique_ptr<HidBackend> backend = CreateHidBackend();
  MainWindowSetup setup;
  setup.programFolder = folders.shipped;
  setup.userFolders = folders.user;
  setup.commandLine = start.silent ? "-silent" : "";
  setup.backend = backend.get();
  setup.startNotices = completion.notices;
  std::unique_ptr<CZorvMainWnd> window = MakeMainWindow(std::move(setup));
  CZorvMainWnd* w = window.get();
  instance.Listen([w] { w->Tray().BringBackForLaterStart(); });
  // The end of the session and a stop request go the way the exit command goes.
  const DescriptorWatch exitSignals(ExitSignalDescriptor(), [w] {
    if (!TakeExitSignal()) return;
    LogInfo("exit requested by a signal");
    w->Tray().ExitApplication();
  });
  // A window without its skin is an empty frame in which nothing ever starts.
  if (window->Create(nullptr, window->GetWindowClassName(), kMainWindowStyle, 0, 0, 0, 990, 690) == nullptr ||
      window->PaintManager().GetRoot() == nullptr || !window->Pages().HasEveryPage()) {
    return StartFailure(folder, u"MainWindowFailed",
                        u"The main window cannot be opened: its skin files are missing or damaged. Reinstall the "
                        u"program.",
                        "no main window from " + CPaintManagerUI::GetResourcePath().ToUtf8() + "MainWnd.xml");
  }
  window->CenterWindow();
  CPaintManagerUI::MessageLoop();
  return 0;
}

}  // namespace
}  // namespace zorv
