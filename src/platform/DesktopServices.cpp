/*
 * Sends open requests and online queries to Qt, unless a test hook is set, in which case the
 * hook's answer is returned instead. A text is first checked into an OpenTarget, and only an
 * accepted one goes on to OpenWithDesktop. The hooks share one mutex-guarded object; starting a
 * program has no hook and goes straight to QProcess.
 */
#include "DesktopServices.h"

#include <QDesktopServices>
#include <QNetworkInformation>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <mutex>

#include "Log.h"

namespace zorv {
namespace {

struct Hooks {
  std::mutex mutex;
  std::function<bool(const OpenTarget&)> open;
  std::function<std::optional<bool>()> online;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

QString ToQ(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

bool OpenWithDesktop(const OpenTarget& target) {
  std::function<bool(const OpenTarget&)> hook;
  {
    // The hook is copied under the lock and called after its release, so a hook that itself sets a
    // hook does not deadlock on the non-recursive mutex.
    std::lock_guard lock(TheHooks().mutex);
    hook = TheHooks().open;
  }
  if (hook) return hook(target);
  // A local path goes through fromLocalFile so that characters such as # or % stay part of the
  // name; an address is parsed strictly, so a malformed one is invalid and refused below.
  const QUrl url = target.kind == OpenTarget::Kind::LocalFile
                       ? QUrl::fromLocalFile(ToQ(target.file))
                       : QUrl(QString::fromStdString(target.address), QUrl::StrictMode);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

bool OpenDocumentOrAddress(std::string_view text, const std::filesystem::path& programFolder) {
  std::string why;
  const std::optional<OpenTarget> target = CheckOpenTarget(text, programFolder, &why);
  if (!target) {
    LogWarning("not opened: \"" + std::string(text) + "\": " + why);
    return false;
  }
  if (!OpenWithDesktop(*target)) {
    LogWarning("the desktop could not open \"" + std::string(text) + "\"");
    return false;
  }
  return true;
}

bool StartProgramDetached(const std::filesystem::path& program, const std::filesystem::path& workingFolder) {
  qint64 pid = 0;
  const bool started = QProcess::startDetached(ToQ(program), {}, ToQ(workingFolder), &pid);
  if (!started) LogWarning("cannot start " + program.string());
  return started;
}

std::optional<bool> QueryOnlineState() {
  std::function<std::optional<bool>()> hook;
  {
    std::lock_guard lock(TheHooks().mutex);
    hook = TheHooks().online;
  }
  if (hook) return hook();
  if (QNetworkInformation::instance() == nullptr && !QNetworkInformation::loadDefaultBackend())
    return std::nullopt;
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (info == nullptr) return std::nullopt;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
      return true;
    // Reaching only the local network or site counts as offline; Unknown gives nothing, so a
    // caller can tell it from false.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
      return false;
    case QNetworkInformation::Reachability::Unknown:
    default:
      return std::nullopt;
  }
}

void SetDesktopOpenHookForTesting(std::function<bool(const OpenTarget&)> hook) {
  std::lock_guard lock(TheHooks().mutex);
  TheHooks().open = std::move(hook);
}

void SetOnlineStateHookForTesting(std::function<std::optional<bool>()> hook) {
  std::lock_guard lock(TheHooks().mutex);
  TheHooks().online = std::move(hook);
}

}  // namespace zorv
