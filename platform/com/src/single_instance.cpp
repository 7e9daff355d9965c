/*
 * Lets a starting program find the running one over a local socket and hand it files. Listen
 * probes the socket path, takes it over if nobody answers and then serves connections from Qt's
 * event loop. The server speaks first, with its title and a newline; FindRunningInstance checks
 * that line before it sends the message name, the files and an empty line. The starting side uses
 * blocking waits and needs no event loop.
 */
#include "qcom/single_instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cstdlib>

#include "qbase/files.h"
#include "qbase/folders.h"

namespace qcom {
namespace {

constexpr qint64 kMaxTitle = 255;
// The most a starting instance may send: the message name and the file list.
constexpr qint64 kMaxRequest = 64 * 1024;

// Reads one line (without its '\n'); false when none arrived in time or it is too long.
bool ReadLine(QLocalSocket* socket, int timeoutMs, std::string* line) {
  // Reads at most 257 bytes in all, enough for a title of 255 and its newline; 257 bytes without a
  // newline are given up. The timeout applies to each wait, not to the whole line.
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
  // With the prefix "Abc", "Abc" and "Abc - x" match but "Abc -" does not: its 5 bytes are not
  // more than 3 + 2. The length test also keeps the index inside the title.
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

bool InstanceServer::Listen(const std::string& messageName, std::function<std::string()> title, ShowHandler onShow) {
  std::string path = InstanceSocketPath(messageName);
  if (path.empty()) return false;
  messageName_ = messageName;
  title_ = std::move(title);
  onShow_ = std::move(onShow);
  server_ = std::make_unique<QLocalServer>();
  // Must be set before listen(), which creates the socket with these access rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QString name = QString::fromStdString(qbase::NativePath(path).string());
  // An instance that answers keeps the socket; a socket file nobody answers on was
  // left by a program that is gone and is replaced.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(500)) return false;
  // Only after the probe has failed, as this would take the path away from a live instance; a
  // leftover socket file would make listen() fail.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) return false;
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      std::string text = title_ ? title_() : std::string();
      socket->write(QByteArray::fromStdString(text.substr(0, kMaxTitle)) + '\n');
      socket->flush();
      // A request may arrive in pieces; the handler holds this buffer, so it lasts as long as the
      // connection to the socket.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > kMaxRequest) {
          socket->abort();
          return;
        }
        // The request is complete with the empty line after the list.
        const QList<QByteArray> lines = buffer->split('\n');
        // The search skips the message name. "m\n/a\n\n" splits into "m", "/a", "", "" and is
        // complete; "m\n/a\n" ends in a single empty piece, which is only what follows the last
        // newline, so more is awaited.
        const auto end = std::find(lines.begin() + 1, lines.end(), QByteArray());
        if (end == lines.end() || end + 1 == lines.end()) return;
        // One request a connection: later bytes are not read again.
        QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        if (lines.front().toStdString() == messageName_ && onShow_) {
          std::vector<std::string> files;
          for (auto it = lines.begin() + 1; it != end; ++it) files.push_back(it->toStdString());
          onShow_(files);
        }
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

bool FindRunningInstance(const std::string& messageName, const std::string& titlePrefix, int timeoutMs,
                         const std::vector<std::string>& files) {
  std::string path = InstanceSocketPath(messageName);
  if (path.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(qbase::NativePath(path).string()));
  if (!socket.waitForConnected(timeoutMs)) return false;
  std::string title;
  if (!ReadLine(&socket, timeoutMs, &title) || !MatchWindowTitle(title, titlePrefix)) return false;
  QByteArray request = QByteArray::fromStdString(messageName) + '\n';
  for (const std::string& file : files) {
    // An empty name would be read as the end of the list and cut off the files after it.
    if (file.empty() || file.find('\n') != std::string::npos) continue;
    std::string absolute = file;
    // If the current folder cannot be found, the path is sent as it was given.
    if (file[0] != '/')
      if (char* here = ::getcwd(nullptr, 0)) {
        absolute = qbase::JoinPath(here, file);
        std::free(here);
      }
    request += QByteArray::fromStdString(absolute) + '\n';
  }
  socket.write(request + '\n');
  socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  // The matching title has already shown that an instance runs, so the result does not depend on
  // the request having been written in time.
  return true;
}

}  // namespace qcom
