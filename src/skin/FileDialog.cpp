#include "skin/FileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "skin/SkinPrivate.h"
#include "skin/WindowImplBase.h"

namespace zorv {
namespace {

FileDialogHook& Hook() {
  static FileDialogHook hook;
  return hook;
}

// A saved name typed without an extension gets the default one, so that the open dialog's
// filter shows the file later.
std::filesystem::path WithDefaultExtension(std::filesystem::path chosen, const FileDialogRequest& request) {
  if (request.kind != FileDialogRequest::Kind::Save || chosen.empty() || request.defaultExtension.empty())
    return chosen;
  if (chosen.filename().string().find('.') == std::string::npos) chosen += "." + request.defaultExtension;
  return chosen;
}

}  // namespace

std::filesystem::path ShowFileDialog(HWND owner, const FileDialogRequest& request) {
  if (Hook()) return WithDefaultExtension(Hook()(owner, request), request);
  CWindowWnd* w = CWindowWnd::FromHandle(owner);
  QFileDialog dialog(w != nullptr ? w->widget() : nullptr);
  detail::StyleQtDrawn(&dialog);
  const bool save = request.kind == FileDialogRequest::Kind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.pattern.empty()) {
    QString filter = QString::fromStdString(request.filterText);
    // Qt takes the patterns from the parentheses of the filter's text; give it the pattern
    // itself when the text names another one.
    if (!filter.contains(QString::fromStdString(request.pattern)))
      filter += QStringLiteral(" (") + QString::fromStdString(request.pattern) + QStringLiteral(")");
    dialog.setNameFilter(filter);
  }
  if (!request.defaultExtension.empty())
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder.string()));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  return WithDefaultExtension(std::filesystem::path(chosen.front().toStdString()), request);
}

void SetFileDialogHook(FileDialogHook hook) { Hook() = std::move(hook); }

}  // namespace zorv
