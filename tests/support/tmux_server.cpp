// The tmux server of a test: started in a pseudo-terminal of its own, asked through its socket.
#include "tests/support/tmux_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

namespace test_support {

namespace {

// The limit of one tmux command, and of the server's start and end.
constexpr std::chrono::seconds kTmuxLimit{10};

}  // namespace

TmuxServer::~TmuxServer() {
  if (!socket_.empty() && server_.Running()) {
    Run({"kill-server"});
    server_.WaitForExit(kTmuxLimit);
  }
}

bool TmuxServer::Start(const std::string& config, const std::vector<std::string>& env,
                       std::string* error) {
  if (!folder_.Create("dirpick-tmux-", {}, error)) return false;
  socket_ = folder_.Path() + "/socket";
  env_ = env;
  LaunchOptions run;
  run.argv = {kTmuxPath, "-D", "-S", socket_, "-f", config};
  run.env = env_;
  if (!server_.Start(run, error)) return false;
  struct stat socket_stat {};
  if (server_.WaitUntil([&] { return stat(socket_.c_str(), &socket_stat) == 0; }, kTmuxLimit))
    return true;
  *error = "the tmux server did not start:\n" + server_.ScreenText();
  return false;
}

std::string TmuxServer::Run(const std::vector<std::string>& args) {
  LaunchOptions run;
  run.argv = {kTmuxPath, "-S", socket_};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = env_;
  const DetachedRun result = RunWithoutTerminal(run, kTmuxLimit);
  EXPECT_FALSE(result.timed_out) << "tmux " << (args.empty() ? "" : args[0]);
  return result.out;
}

}  // namespace test_support
