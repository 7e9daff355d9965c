#include "qcom/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "qbase/files.h"
#include "qbase/folders.h"

namespace qcom {
namespace {

constexpr qint64 kMaxTitle = 255;

// Reads one line (without its '\n'); false when none arrived in time or it is too long.
bool ReadLine(QLocalSocket* socket, int timeoutMs, std::string* line) {
  QByteArray data;
  while (!data.contains('\n')) {
    if (data.size() > kMaxTitle + 1) return false;
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timeoutMs)) return false;
    data += socket->read(kMaxTitle + 2 - data.size());
  }
  *line = data.left(data.indexOf('\n')).toStdString();
  return true;
}

}  // namespace

bool MatchWindowTitle(std::string_view title, std::string_view prefix) {
  size_t n = prefix.size();
  if (title.size() < n || title.substr(0, n) != prefix) return false;
  return title.size() == n || (title.size() > n + 2 && title[n + 1] == '-');
}

std::string InstanceSocketPath(const std::string& messageName) {
  std::string folder = qbase::RuntimeFolder();
  return folder.empty() ? std::string() : qbase::JoinPath(folder, messageName + ".sock");
}

InstanceServer::InstanceServer() = default;

InstanceServer::~InstanceServer() {
  if (server_) server_->close();
}

bool InstanceServer::IsListening() const { return server_ && server_->isListening(); }

bool InstanceServer::Listen(const std::string& messageName, std::function<std::string()> title,
                            std::function<void()> onShow) {
  std::string path = InstanceSocketPath(messageName);
  if (path.empty()) return false;
  messageName_ = messageName;
  title_ = std::move(title);
  onShow_ = std::move(onShow);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QString name = QString::fromStdString(qbase::NativePath(path).string());
  // An instance that answers keeps the socket; a socket file nobody answers on was
  // left by a program that is gone and is replaced.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(500)) return false;
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) return false;
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      std::string text = title_ ? title_() : std::string();
      socket->write(QByteArray::fromStdString(text.substr(0, kMaxTitle)) + '\n');
      socket->flush();
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > kMaxTitle + 1) {
          socket->abort();
          return;
        }
        int end = buffer->indexOf('\n');
        if (end < 0) return;
        if (buffer->left(end).toStdString() == messageName_ && onShow_) onShow_();
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

bool FindRunningInstance(const std::string& messageName, const std::string& titlePrefix, int timeoutMs) {
  std::string path = InstanceSocketPath(messageName);
  if (path.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(qbase::NativePath(path).string()));
  if (!socket.waitForConnected(timeoutMs)) return false;
  std::string title;
  if (!ReadLine(&socket, timeoutMs, &title) || !MatchWindowTitle(title, titlePrefix)) return false;
  socket.write(QByteArray::fromStdString(messageName) + '\n');
  socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

}  // namespace qcom
