// Test support: a tmux server of a test's own, in the foreground (-D) on a socket in a temporary
// folder, so that it is a child of the test with a time limit like any other and never meets the
// user's own server; each tmux command against it runs with a time limit too.
//
//   test_support::TmuxServer tmux;
//   ASSERT_TRUE(tmux.Start("/dev/null", env, &error)) << error;
//   tmux.Run({"new-session", "-d", "top"});
//   ... tmux.Run({"capture-pane", "-p"}) ...
#pragma once

#include <string>
#include <vector>

#include "tests/support/pty_vterm.h"
#include "tests/support/temp_tree.h"

namespace test_support {

// Where tmux is; a test skips when it is not there.
inline constexpr const char* kTmuxPath = "/usr/bin/tmux";

class TmuxServer {
 public:
  TmuxServer() = default;
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  // Ends the server, if it runs.
  ~TmuxServer();

  // Starts the server with a configuration file (/dev/null for none) and the whole environment
  // of its sessions, and waits for its socket; false, with the reason in *error, when it does not
  // come up within the limit.
  bool Start(const std::string& config, const std::vector<std::string>& env, std::string* error);
  // Runs a tmux command against the server; returns what it printed on standard output.
  std::string Run(const std::vector<std::string>& args);
  // The socket, for a client of the test's own (tmux -S SOCKET attach).
  const std::string& Socket() const { return socket_; }
  // The server process, for its waits.
  PtySession& Process() { return server_; }

 private:
  TempTree folder_;               // holds the socket
  std::string socket_;            // empty until Start
  std::vector<std::string> env_;  // every command's environment
  PtySession server_;
};

}  // namespace test_support
