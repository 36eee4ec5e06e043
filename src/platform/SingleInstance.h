#pragma once

// One running instance per user and instance name. The first start holds a lock on
// "<name>.lock" in the user's runtime folder for as long as it runs and listens on the local
// socket "<name>.socket" beside it; a later start finds the lock held, asks the running
// instance over the socket to restore and raise its window, and ends. A lock left by a
// process that died goes with the process, so a crash never blocks the next start.
//
// The later start needs no Qt application (it never opens a window); the first start's
// listening socket runs on the Qt event loop of the UI thread, where the restore handler is
// called.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zorv {

class SingleInstance {
 public:
  enum class Result {
    First,       // this process is the instance; later starts reach the restore handler
    HandedOver,  // another instance runs: it was asked to restore its window (when it could be reached)
    NoCheck,     // no instance name, or the runtime folder cannot be used: no single-instance guard
  };

  // `runtimeFolder` empty: the user's runtime folder (RuntimeFolder()).
  explicit SingleInstance(std::string instanceName, std::filesystem::path runtimeFolder = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock, or hands over to the instance that holds it (waiting at most
  // `handOverTimeoutMs` for it to answer). With First, call Listen once the Qt application
  // exists.
  Result Acquire(int handOverTimeoutMs = 3000);
  // Starts answering later starts: each one calls `restore` on the UI thread. False when
  // the socket cannot be set up (later starts then just end).
  bool Listen(std::function<void()> restore);

  const std::filesystem::path& LockFile() const { return lockFile_; }
  const std::filesystem::path& SocketFile() const { return socketFile_; }

  // $XDG_RUNTIME_DIR (when it is a folder of this user), else a folder of this user's own
  // under the temporary folder (made with access for the user only), else, when another user
  // made that one first, the private folder "zorv/instance" in the user's config base folder.
  static std::filesystem::path RuntimeFolder();
  // The instance name as it is used in file names: characters other than letters, digits,
  // '.', '-' and '_' become '_', and a leading '.' as well, so the name stays one plain file
  // name inside the runtime folder.
  static std::string FileNameOf(const std::string& instanceName);

 private:
  struct Server;
  std::string name_;
  std::filesystem::path lockFile_;
  std::filesystem::path socketFile_;
  int lockFd_ = -1;
  std::unique_ptr<Server> server_;
};

}  // namespace zorv
