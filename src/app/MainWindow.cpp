// The main window: construction, window set-up, the start-up sequence of "windowinit" and the
// main window's own controls; every notification goes on to the pages part's router.

#include "app/MainWindow.h"

#include <algorithm>

#include <optional>

#include "app/SettingWnd.h"
#include "deviceconfig/ModelCapabilities.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "mouse/MousePage.h"
#include "platform/AtomicFile.h"
#include "platform/AutoStart.h"
#include "platform/DescriptorWatch.h"
#include "platform/FileChange.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "skin/EventLoopGuard.h"
#include "ui/ApplyProgress.h"
#include "ui/FileNoticeBoard.h"
#include "ui/MainWindowPage.h"
#include "ui/MsgWnd.h"
#include "ui/NamedControls.h"
#include "ui/PopTipWnd.h"
#include "ui/ProgramWindows.h"
#include "ui/VerticalLayoutEx.h"

namespace zorv {

CZorvMainWnd::CZorvMainWnd(MainWindowSetup setup)
    : programFolder_(std::move(setup.programFolder)),
      userFolders_(WithProgramFolder(setup.userFolders, programFolder_)),
      resourceRoot_(std::move(setup.resourceRoot)),
      instanceName_(std::move(setup.instanceName)),
      commandLine_(std::move(setup.commandLine)),
      startNotices_(std::move(setup.startNotices)),
      settings_(SettingsFile::InProgramFolder(userFolders_.config)),
      home_(programFolder_),
      backend_(setup.backend),
      keyboardLayout_(setup.keyboardLayout),
      session_({.host = this, .keyboard = &keyboard_, .mouse = &mouse_}),
      connection_({.window = this, .host = this, .texts = &texts_}),
      macroStore_(userFolders_.data, programFolder_),
      makeWirelessComponent_(std::move(setup.wirelessComponent)),
      pages_({.window = this,
              .host = this,
              .keyboard = &keyboard_,
              .mouse = &mouse_,
              .macroStore = &macroStore_,
              .texts = &texts_,
              .programFolder = programFolder_,
              .userFolders = userFolders_,
              .resourceRoot = &resourceRoot_}),
      tray_({.window = this, .host = this, .settings = &settings_, .keyboard = &keyboard_, .mouse = &mouse_}),
      smallWindows_({.window = this,
                     .host = this,
                     .settings = &settings_,
                     .texts = &texts_,
                     .programFolder = programFolder_,
                     .userFolders = userFolders_,
                     .keyboard = &keyboard_,
                     .mouse = &mouse_}) {
  PauseClock* clock = setup.pauseClock;
  if (clock == nullptr) {
    ownClock_ = std::make_unique<SleepingPauseClock>();
    clock = ownClock_.get();
  }
  deviceLink_ = std::make_unique<DeviceLink>(*clock);
  if (backend_ != nullptr) {
    CatalogueSettings catalogue;
    catalogue.programFolder = programFolder_;
    catalogue.cacheFolder = userFolders_.cache;
    findDev_ = std::make_unique<FindDev>(*backend_, catalogue);
    OneShotTimer* settle = setup.settleTimer != nullptr ? setup.settleTimer : &settleTimer_;
    deviceChange_ = std::make_unique<DeviceChangeHandler>(*findDev_, *backend_, *settle, session_.DeviceChangeRoad(),
                                                          setup.deviceSettleMs);
    OneShotTimer* resetReturn = setup.resetReturnTimer != nullptr ? setup.resetReturnTimer : &resetReturnTimer_;
    deviceChange_->SetResetReturnTimer(resetReturn, setup.resetReturnMs);
  }

  // What the devices report. The threads start at "windowinit".
  DeviceEvents::Links events;
  events.devices = findDev_.get();
  events.transport = &deviceLink_->transport();
  events.ui = &UiThreadDispatcher();
  events.currentEntry = [this] { return session_.CurrentDeviceIndex(); };
  events.programFolder = userFolders_.data;
  deviceEvents_ = std::make_unique<DeviceEvents>(std::move(events));
  DeviceLinkStates& states = deviceEvents_->States();
  deviceEvents_->FeatureMaps().SetReader(ReadDeviceEventMaps);
  keyboardEvents_ = std::make_unique<KeyboardDeviceEvents>(keyboard_, *deviceLink_, states,
                                                           nullptr, &session_.KeyboardStatus());
  mouseEvents_ = std::make_unique<MouseDeviceEvents>(mouse_, *deviceLink_, states,
                                                     deviceEvents_->FeatureMaps(), &session_.MouseStatus());
  deviceEvents_->SetKinds(keyboardEvents_.get(), mouseEvents_.get());
  deviceEvents_->Decoder().SetKeyboard(keyboardEvents_.get());
  deviceEvents_->Decoder().SetMouse(&mouse_);

  WirelessLink::Links wireless;
  wireless.devices = findDev_.get();
  wireless.transport = &deviceLink_->transport();
  wireless.host = &session_.WirelessHost();
  wireless.ui = &UiThreadDispatcher();
  wireless.retryTimer = &wirelessTimer_;
  wireless.decoder = &deviceEvents_->Decoder();
  wireless.keyboard = keyboardEvents_.get();
  wirelessLink_ = std::make_unique<WirelessLink>(wireless);
  deviceEvents_->SetWireless(wirelessLink_.get());
  session_.Attach(
      {.devices = findDev_.get(), .link = deviceLink_.get(), .events = deviceEvents_.get(), .wireless = wirelessLink_.get()});

  pages_.MakeOwnPages();
  SetEventExceptionHandler([this](const std::string& what) { TellHandlerFailure(what); });
}

void CZorvMainWnd::TellHandlerFailure(const std::string& what) {
  // One box at a time: a handler that fails again while it is open (each repaint, say) is
  // only logged.
  if (failureBox_ != nullptr && IsWindow(failureBox_)) return;
  std::u16string text = texts_.messages.Text(
      u"ActionFailed",
      u"What you were doing could not be finished: %s. The program goes on; check that your last change took effect.");
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, Utf8ToUtf16(what));
  failureBox_ = ShowMessageModeless(GetHWND(), CDuiString(texts_.othersUI.Text(u"Zorv", u"Zorv")), CDuiString(text),
                                    CDuiString(texts_.keyboard.Text(u"MessageOK", u"OK")), BoxIcon::Error);
}

CZorvMainWnd::~CZorvMainWnd() {
  SetEventExceptionHandler({});
  // The readers and the dispatcher end first: they hand their work to this window.
  StopDeviceThreads();
  // The small windows it owns go before it does.
  DestroyOwnedWindows(GetHWND());
  deviceLink_->transport().SetWirelessComponent(nullptr);
  noticeWatch_.reset();
  if (layoutListener_ != 0) RemoveKeyboardLayoutListener(layoutListener_);
  x11LayoutWatch_.reset();
  x11Layout_.reset();
  pages_.ReleaseKeyboardPage();
  tray_.RemoveTrayIcon();
  RemoveFonts();
}

// ---- window set-up -------------------------------------------------------------------------------

void CZorvMainWnd::InitWindow() {
  SetIcon(u"res/Home/zorv.png");
  requestedLanguage_ = appliedLanguage_ = settings_.Int(setting::kLanguage);
  LoadExFont(programFolder_ / "res" / "Language" / "ExFont.json");
  ApplyLanguage(appliedLanguage_);
  SetControlVisible(m_pm, u"mainwnd_red_point", false);
  // Starting with the session is off: an entry left from before goes.
  if (settings_.Int(setting::kAutomaticallyOpenEn) == 0)
    RemoveAutoStartEntry(settings_.Text(setting::kSoftName));
}

CControlUI* CZorvMainWnd::CreateControl(const CDuiString& className) {
  if (className == u"VerticalLayoutEx") return new CVerticalLayoutExUI();
  return nullptr;
}

void CZorvMainWnd::OnClick(TNotifyUI& /*msg*/) {}  // clicks are handled in Notify

// ---- notifications -------------------------------------------------------------------------------

void CZorvMainWnd::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.sSenderName;
  pages_.OnNotify(msg);

  // The buttons that open windows or leave are held back while a committed macro edit is
  // written to the keyboard.
  const bool macroApply = keyboard_.MacroEditApplyRunning();
  bool ignored = false;
  const CDuiString& type = msg.sType;
  if (type == DUI_MSGTYPE_WINDOWINIT) {
    RunStartupSequence();
  } else if (type == DUI_MSGTYPE_SELECTCHANGED && name == main_wnd::kMacroTab) {
    // However the macro tab is chosen (its own click, the key panel's "create a macro" link),
    // the window is on the macro page from then on.
    pages_.OnMacroTabClick(name);
  } else if (type == DUI_MSGTYPE_TABSELECT && name == main_wnd::kMainTabs) {
    ReloadTexts();
  } else if (type == DUI_MSGTYPE_CLICK) {
    if (name.CompareNoCase(u"btn_set") == 0) {
      ignored = macroApply;
      if (!ignored) smallWindows_.OpenSettingsWindow(keyboard_.StatusValue(), tray_.CloseOption(), tray_.Remind());
    } else if (name == u"ChangeSkin") {
      ChangeSkin();
    } else if (name == u"btn_close") {
      ignored = macroApply;
      if (!ignored) tray_.CloseButton();
    } else if (name == u"btn_min") {
      ignored = macroApply;
      if (!ignored) {
        connection_.Minimising();
        tray_.Minimise();
      }
    } else if (name == u"btn_DeviceSel") {
      connection_.OpenDeviceMenu(msg.pSender);
    } else if (name.Find(u"btn_display") >= 0) {
      // the display buttons have nothing further to do here
    } else if (name == main_wnd::kMacroTab || name == main_wnd::kMacroTabHover) {
      pages_.OnMacroTabClick(name);
    } else if (name == main_wnd::kBackToDevice) {
      pages_.OnDevicePageClick();
    } else if (name == u"KbSet") {
      smallWindows_.OpenSleepTimeWindow(msg.pSender);
    } else if (name == u"modal_popwnd_btn") {
      smallWindows_.OpenVersionWindow();
    }
  }
  if (!ignored) WindowImplBase::Notify(msg);
}

// ---- the start-up sequence -------------------------------------------------------------------------

void CZorvMainWnd::RunStartupSequence() {
  // What a stopped run left unfinished: changes of several files are put back as they were,
  // then half-written temporary files go. No write of this instance has begun yet, and a
  // later instance hands over before it opens a window.
  // The user's files: the devices' and macros' below the data folder, the settings' beside
  // Set.ini (one folder in a portable tree).
  std::vector<std::filesystem::path> ownFiles{(userFolders_.data / "res").lexically_normal()};
  if (const std::filesystem::path settings = settings_.path().parent_path().lexically_normal();
      settings != ownFiles.front())
    ownFiles.push_back(settings);
  int undone = 0;
  int stale = 0;
  // The user is told which files were put back and which records of a change were not used.
  std::vector<FileNotice> notices = std::move(startNotices_);
  for (const std::filesystem::path& folder : ownFiles) {
    const Recovery recovery = RecoverInterruptedChanges(folder);
    undone += recovery.changes;
    for (const std::filesystem::path& file : recovery.restored)
      notices.push_back({.file = file, .problem = FileNotice::Problem::PutBack, .instead = FileNotice::Instead::NoStandIn});
    for (const std::filesystem::path& kept : recovery.setAside) {
      std::filesystem::path journal = kept;
      journal.replace_extension();
      notices.push_back({.file = journal,
                         .problem = FileNotice::Problem::JournalNotUsed,
                         .keptCopy = kept,
                         .instead = FileNotice::Instead::NoStandIn});
    }
  }
  // The cache's files (the extracted catalogue, the fetched version file) are written the same
  // way: their unfinished writes go too.
  std::vector<std::filesystem::path> swept = ownFiles;
  for (const char* folder : {"res", "Version"}) {
    const std::filesystem::path cache = (userFolders_.cache / folder).lexically_normal();
    if (std::find(swept.begin(), swept.end(), cache) == swept.end()) swept.push_back(cache);
  }
  for (const std::filesystem::path& folder : swept) stale += RemoveStaleTemporaryFiles(folder);
  if (undone > 0)
    LogWarning("put back the files of " + std::to_string(undone) + " change(s) an earlier run left unfinished");
  if (stale > 0) LogInfo("removed " + std::to_string(stale) + " unfinished write(s) of an earlier run");
  if (!notices.empty()) LogWarning(Utf16ToUtf8(FileNoticeText(notices, texts_)));
  ShowFileNotices(GetHWND(), notices, texts_);
  home_.root = resourceRoot_;
  home_.LoadHomeLayout(m_pm);
  pages_.InitMacroPage();

  KeyboardController::Links links;
  links.device = deviceLink_.get();
  links.ui = &UiThreadDispatcher();
  links.host = &session_.KindHost(DeviceKind::Keyboard);
  links.macroStore = &macroStore_;
  links.programFolder = userFolders_.config;
  links.shippedTree = programFolder_;
  links.resourceRoot = resourceRoot_;
  links.currentDeviceSlot = [this] { return session_.DeviceSlotOf(DeviceKind::Keyboard); };
  links.setLinkState = [this](int state) { session_.SetLinkState(state); };
  links.devicePresent = [this] { return session_.KindWritable(DeviceKind::Keyboard); };
  smallWindows_.Create();
  if (KeyboardPage* page = pages_.OwnKeyboardPage()) page->SetTipWindow(smallWindows_.TipWindow());
  // The key-name map is built with the links.
  keyboard_.Init(std::move(links), keyboardLayout_);
  MouseController::Links mouseLinks;
  mouseLinks.device = deviceLink_.get();
  mouseLinks.ui = &UiThreadDispatcher();
  mouseLinks.host = &session_.KindHost(DeviceKind::Mouse);
  mouseLinks.macroStore = &macroStore_;
  mouseLinks.programFolder = userFolders_.config;
  mouseLinks.shippedTree = programFolder_;
  mouseLinks.currentDeviceSlot = [this] { return session_.DeviceSlotOf(DeviceKind::Mouse); };
  mouseLinks.setLinkState = [this](int state) { session_.SetMouseLinkState(state); };
  mouseLinks.devicePresent = [this] { return session_.KindWritable(DeviceKind::Mouse); };
  mouse_.Init(std::move(mouseLinks));

  StartDispatcher();
  tray_.SetHidden(commandLine_ == "-silent");

  if (deviceChange_ != nullptr) {
    deviceChange_->InitDevices();
    noticeWatch_ = std::make_unique<DescriptorWatch>(backend_->NoticeDescriptor(), [this] {
      if (backend_ != nullptr) backend_->DispatchNotices();
    });
  }
  keyboard_.SetAdoptDeviceSlot();

  // Key names follow the keyboard layout: a replaced layout renames them, and the X server
  // tells of another group or keymap (which the desktop's own notice does not cover).
  layoutListener_ = AddKeyboardLayoutListener([this] { KeyboardLayoutChanged(); });
  x11Layout_ = OpenX11LayoutEvents();
  if (x11Layout_ != nullptr) {
    x11LayoutWatch_ = std::make_unique<DescriptorWatch>(x11Layout_->Descriptor(), [this] {
      if (x11Layout_->TakeChanges()) ReloadKeyboardLayout();
    });
  }

  // The current device: the first present entry of the catalogue (the first entry when none
  // is), and its page; every other present kind has its configuration loaded too.
  session_.StartWithFirstDevice();
  // The rest talks to the devices (status reads with the protocol's pause after each request,
  // the loads of the kinds not shown, the first applies) and starts the readers: the window
  // shows its page first, and the rest follows in the same order.
  m_pm.RunAfterFirstPaint([this] { FinishStartupSequence(); });
}

void CZorvMainWnd::FinishStartupSequence() {
  // The pages not shown first were left to after the first picture.
  pages_.BuildLaterPages();
  keyboard_.ReadHeldStatus();
  pages_.LoadPresentKinds();

  wirelessLink_->SetRegistered(RegisterWirelessComponent());
  session_.StartLinks();

  // The header as the page in front calls for: the macro tab the user opened before now stays
  // open with its way back; otherwise the device page is in front.
  if (pages_.CurrentPage() != DevicePage::Macro) {
    if (auto* tab = ControlCast<CTabLayoutUI>(m_pm.FindControl(main_wnd::kMainTabs))) tab->SelectItem(0);
    if (auto* kb = ControlCast<COptionUI>(m_pm.FindControl(main_wnd::kDeviceTab))) kb->Selected(true, true);
    SetControlVisible(m_pm, main_wnd::kBackToDevice, false);
  }
  // A silent start shows no box of the start-up's first status poll: the window counts as
  // hidden until the poll's answer (read on the keyboard's worker) is taken.
  keyboard_.RunWhenIdle([this] {
    PostUi([this] { tray_.AutoHide(commandLine_ == "-silent"); });
    tray_.SetHidden(false);
  });
  StartReaderThreads();
  // A first extraction of the catalogue is flushed now, after the first paint.
  findDev_->FlushCatalogue();

  SetAutoStart(settings_.Int(setting::kAutomaticallyOpenEn) != 0, settings_.Text(setting::kSoftName),
               settings_.Int(setting::kAutomaticallyHideEn) != 0);

  preResPath1_ = settings_.Text(setting::kPreResPath1);
  preResPath2_ = settings_.Text(setting::kPreResPath2);
  tray_.LoadCloseConfig();
  startupFinished_ = true;
  LogInfo("start-up done");
}

// ---- the skin sets -----------------------------------------------------------------------------------

void CZorvMainWnd::ChangeSkin() {
  const size_t slash = resourceRoot_.find('/');
  const std::string current = slash == std::string::npos ? std::string() : resourceRoot_.substr(slash + 1);
  const std::string next = current != preResPath1_ ? preResPath1_ : preResPath2_;
  resourceRoot_ = "./" + next;
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + CDuiString::FromUtf8(next));
  const bool kept = settings_.Write(setting::kResPath, next);
  const WriteResult failed = kept ? WriteResult{true, {}, {}, 0} : LastFailedWrite();
  pages_.ReloadSkinSet();
  if (!kept) pages_.TellNotSaved(failed);
}

void CZorvMainWnd::SkinSetLoaded() {
  // The header takes the set's places and pictures; what it shows stays.
  home_.root = resourceRoot_;
  home_.LoadHomeLayout(m_pm, true);
  connection_.ShowConnectionPicture();
}

void CZorvMainWnd::LaterControlsBuilt(const std::vector<CControlUI*>& tops) {
  // Their texts came from this window's language as they were built; the widths follow.
  for (CControlUI* top : tops) FitControlsToLanguage(top);
}

// ---- what the small windows part asks of the window ---------------------------------------------------

void CZorvMainWnd::BackFromSettings() {
  // The connection state again, from the event loop.
  PostUi([this] { session_.RefreshConnectionUI(false); });
  ReloadTexts();
}

// ---- what the tray and exit part asks of the window --------------------------------------------------

void CZorvMainWnd::ShowCurrentDevice(bool quiet) { session_.ShowCurrentDevice(quiet); }

void CZorvMainWnd::ShowRunningApply() {
  if (!ControlVisible(m_pm, apply_progress::kOverlay)) return;
  if (HWND progress = FindWindow(u"", u"popApplyProgress")) {
    if (auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(progress))) {
      window->Restore();
      for (const char16_t* name : {apply_progress::kFullRing, apply_progress::kFullText}) {
        SetControlVisible(window->PaintManager(), name, true);
      }
    }
  }
}

void CZorvMainWnd::EndProgram() {
  // No reader or dispatcher outlives the exit.
  StopDeviceThreads();
  RemoveFonts();
}

// ---- small helpers -------------------------------------------------------------------------------------

void CZorvMainWnd::PostUi(std::function<void()> task) { uiPoster_.Post(std::move(task)); }

// ---- the entry point's side ----------------------------------------------------------------------------

std::unique_ptr<CZorvMainWnd> MakeMainWindow(MainWindowSetup setup) {
  SettingsFile settings =
      SettingsFile::InProgramFolder(WithProgramFolder(setup.userFolders, setup.programFolder).config);
  // A missing or incomplete settings file gets the values the program ships with.
  SettingsFile::Completion completion = settings.CompleteWithDefaults();
  setup.startNotices.insert(setup.startNotices.end(), completion.notices.begin(), completion.notices.end());
  const std::string resPath = settings.Text(setting::kResPath);
  // The skin's paths are texts: a program folder whose name is no UTF-8 is reached through
  // the working folder (the entry point makes it the program folder), never through a text
  // that would have lost the name's bytes.
  std::error_code ec;
  const std::string folder = setup.programFolder.string();
  const bool reachedAsIs = IsValidUtf8(folder) || !std::filesystem::equivalent(setup.programFolder, ".", ec);
  CPaintManagerUI::SetInstancePath(CDuiString::FromUtf8(reachedAsIs ? folder : std::string(".")));
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + CDuiString::FromUtf8(resPath));
  setup.resourceRoot = "./" + resPath;
  setup.instanceName = CDuiString::FromUtf8(settings.Text(setting::kMutexName));
  return std::make_unique<CZorvMainWnd>(std::move(setup));
}

}  // namespace zorv
