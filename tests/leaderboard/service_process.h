// The real leaderboard service, started for a test on 127.0.0.1 with a SQLite file, and stopped
// (SIGTERM) when the test is done.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace br::test {

class ServiceProcess {
 public:
  /// Starts the service on `port` (0: a free one) with the database and key files in `dir`.
  ServiceProcess(const std::string& dir, const std::string& key, int port = 0) {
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
