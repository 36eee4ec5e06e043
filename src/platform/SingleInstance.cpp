#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/Log.h"

namespace zorv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRestoreRequest[] = "restore\n";
constexpr char kRestoreAnswer[] = "ok\n";

// Whether a folder exists and belongs to this user (and, with `closed`, nobody else may
// enter it).
bool OwnFolder(const std::filesystem::path& folder, bool closed) {
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (!closed || (st.st_mode & 077) == 0);
}

// Connects to the running instance and asks it to restore its window. True when it answered.
bool AskToRestore(const std::filesystem::path& socketFile, Clock::time_point deadline) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socketFile.string();
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // The instance may hold the lock and not listen yet (it is starting): try again a while.
  while (Clock::now() < deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      bool answered = false;
      if (send(fd, kRestoreRequest, sizeof kRestoreRequest - 1, MSG_NOSIGNAL) ==
          static_cast<ssize_t>(sizeof kRestoreRequest - 1)) {
        std::string reply;
        while (!answered && Clock::now() < deadline) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) break;
          char buf[16];
          const ssize_t n = recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          reply.append(buf, static_cast<size_t>(n));
          answered = reply.find('\n') != std::string::npos;
        }
      }
      close(fd);
      return answered;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

struct SingleInstance::Server {
  QLocalServer server;
};

SingleInstance::SingleInstance(std::string instanceName, std::filesystem::path runtimeFolder)
    : name_(std::move(instanceName)) {
  if (name_.empty()) return;
  if (runtimeFolder.empty()) runtimeFolder = RuntimeFolder();
  if (runtimeFolder.empty()) return;
  const std::string file = FileNameOf(name_);
  lockFile_ = runtimeFolder / (file + ".lock");
  socketFile_ = runtimeFolder / (file + ".socket");
}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_->server.close();
    std::error_code ec;
    std::filesystem::remove(socketFile_, ec);
  }
  if (lockFd_ >= 0) close(lockFd_);
}

std::string SingleInstance::FileNameOf(const std::string& instanceName) {
  std::string out;
  for (const char c : instanceName) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  // Socket paths are short: keep the name to a length that fits any runtime folder.
  if (out.size() > 64) out.resize(64);
  return out;
}

std::filesystem::path SingleInstance::RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && OwnFolder(runtime, false)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  const std::filesystem::path own = base / ("zorv-" + std::to_string(geteuid()));
  if (mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) {
    // A folder of that name that someone else made, or that others may enter, is not used.
    if (OwnFolder(own, true)) return own;
  }
  // Then a private folder in the user's config base folder, which nobody else can have made:
  // every start of this user finds the same one, so the guard holds whoever took the
  // temporary folder's name first.
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    config = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  const std::filesystem::path zorv = config / "zorv";
  std::error_code ec;
  std::filesystem::create_directories(zorv, ec);
  const std::filesystem::path private_ = zorv / "instance";
  if (mkdir(private_.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!OwnFolder(zorv, false) || !OwnFolder(private_, true)) return {};
  return private_;
}

SingleInstance::Result SingleInstance::Acquire(int handOverTimeoutMs) {
  if (lockFile_.empty()) {
    LogWarning(name_.empty() ? "single instance: no instance name, no single-instance guard"
                             : "single instance: no private runtime folder, no single-instance guard");
    return Result::NoCheck;
  }
  lockFd_ = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    LogWarning("single instance: cannot open " + lockFile_.string() + ": " + std::strerror(errno));
    return Result::NoCheck;
  }
  if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return Result::First;
  close(lockFd_);
  lockFd_ = -1;
  const bool answered =
      AskToRestore(socketFile_, Clock::now() + std::chrono::milliseconds(handOverTimeoutMs));
  if (!answered) LogInfo("single instance: the running instance did not answer");
  return Result::HandedOver;
}

bool SingleInstance::Listen(std::function<void()> restore) {
  if (lockFd_ < 0 || server_) return false;
  server_ = std::make_unique<Server>();
  QLocalServer& server = server_->server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromStdString(socketFile_.string());
  // We hold the lock, so a socket file left there belongs to an instance that is gone.
  QLocalServer::removeServer(path);
  if (!server.listen(path)) {
    LogWarning("single instance: cannot listen on " + socketFile_.string() + ": " +
               server.errorString().toStdString());
    server_.reset();
    return false;
  }
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, restore = std::move(restore)] {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, restore] {
        if (!socket->canReadLine()) return;
        const QByteArray line = socket->readLine();
        if (line.startsWith(QByteArray(kRestoreRequest, sizeof kRestoreRequest - 1)) && restore) restore();
        socket->write(kRestoreAnswer, sizeof kRestoreAnswer - 1);
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace zorv
