// One running instance per user. The running instance listens on a local socket in
// the user's private runtime folder, named from the program's instance message name;
// a starting instance connects, reads the running one's main window title and, when
// the title is the program's, sends the message name so that the running instance
// shows itself, followed by the files it was asked to open (absolute paths, one a line,
// an empty line ending the list), which the running instance then opens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;

namespace qcom {

// The title test of the running instance's main window: the first prefix.size() bytes
// equal the prefix, and the title is exactly that long, or longer than size + 2 with a
// '-' at size + 1 (the caption form "product - document"). The byte at size itself is
// not tested.
bool MatchWindowTitle(std::string_view title, std::string_view prefix);

// The socket path for the message name, in the user's runtime folder; empty when that
// folder cannot be made private.
std::string InstanceSocketPath(const std::string& messageName);

class InstanceServer {
 public:
  InstanceServer();
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Listens for starting instances. title gives the main window's current title (CP932);
  // onShow runs when a starting instance sends the message, with the files it hands
  // over (none when it was started without one). A socket left by a program that is gone
  // is replaced; false when another instance listens or the socket cannot be made.
  using ShowHandler = std::function<void(const std::vector<std::string>& files)>;
  bool Listen(const std::string& messageName, std::function<std::string()> title, ShowHandler onShow);
  bool IsListening() const;

 private:
  std::unique_ptr<QLocalServer> server_;
  std::string messageName_;
  std::function<std::string()> title_;
  ShowHandler onShow_;
};

// The starting instance: true when an instance of the program runs (its title matched
// titlePrefix); that instance has then been told to show itself and to open the files
// (relative paths are made absolute here, where they were meant; a path holding a line
// break cannot be passed and is left out).
bool FindRunningInstance(const std::string& messageName, const std::string& titlePrefix, int timeoutMs = 2000,
                         const std::vector<std::string>& files = {});

}  // namespace qcom
