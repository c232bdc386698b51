// The real leaderboard service, started for a test on 127.0.0.1 with a SQLite file, and stopped
// (SIGTERM) when the test is done.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace br::test {

/// Keeps a loopback port bound, not listening (a connection to it is refused), so that the kernel
/// gives it to no server of a test running beside this one while a service that stood on it is away.
class PortHold {
 public:
  explicit PortHold(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int yes = 1;  // the stopped service's last connections may still be in TIME_WAIT
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~PortHold() { Release(); }
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  bool Held() const { return held_; }
  /// Frees the port for the service coming back.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

class ServiceProcess {
 public:
  /// Starts the service on `port` (0: a free one) with the database and key files in `dir`;
  /// `extra` options come last (and so win over the ones above).
  ServiceProcess(const std::string& dir, const std::string& key, int port = 0, std::vector<std::string> extra = {}) {
    std::ofstream(dir + "/keys.txt") << key << "\n";
    std::vector<std::string> args = {BR_LEADERBOARD_SERVICE,
                                     "--listen",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--database",
                                     "sqlite:" + dir + "/scores.db",
                                     "--api-keys",
                                     dir + "/keys.txt",
                                     "--address-rate",
                                     "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The one line it prints once it listens: "listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) == 0) origin_ = line.substr(prefix.size());
  }
  ~ServiceProcess() { Stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  /// "http://127.0.0.1:PORT", or empty when it did not start.
  const std::string& Origin() const { return origin_; }
  int Port() const { return origin_.empty() ? 0 : std::stoi(origin_.substr(origin_.rfind(':') + 1)); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string origin_;
};

}  // namespace br::test
