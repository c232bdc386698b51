// The service tells a service manager that started it when it is ready and when it stops, as a unit
// of Type=notify expects: one datagram each to the socket $NOTIFY_SOCKET names.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "http_client.h"
#include "test_env.h"

namespace leaderboard::test {
namespace {

// A datagram socket bound where $NOTIFY_SOCKET points while the object lives, as a manager's is.
class ManagerSocket {
 public:
  ManagerSocket(const std::string& path, bool abstract) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (abstract) address.sun_path[0] = '\0';
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size())) == 0;
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  ~ManagerSocket() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
  }
  bool bound() const { return bound_; }
  // The next message, or "" when none comes within the time.
  std::string Next(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, milliseconds) != 1) return "";
    char buffer[256];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(ServiceNotify, ToldReadyOnceListeningAndStoppingOnSigterm) {
  TempDir dir;
  const std::string keys = WriteKeys(dir);
  struct Case {
    const char* what;
    std::string socket;
    bool abstract;
  };
  const Case cases[] = {
      {"a socket in the file system", dir.File("notify"), false},
      {"one in the abstract namespace", "@brick-rescue-notify-test-" + std::to_string(getpid()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManagerSocket manager(c.socket, c.abstract);
    ASSERT_TRUE(manager.bound()) << std::strerror(errno);
    ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.File("db"), "--api-keys", keys},
                           dir.File("log"));
    ASSERT_TRUE(service.running()) << service.Log();
    // Ready is sent once the port answers: the banner came first, so the message is there by now
    // or a moment later.
    EXPECT_EQ(manager.Next(5000), "READY=1");
    http::Client client("127.0.0.1", service.port());
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(manager.Next(0), "") << "nothing else while serving";
    EXPECT_EQ(service.Stop(SIGTERM), 0) << service.Log();
    EXPECT_EQ(manager.Next(5000), "STOPPING=1");
  }
}

TEST(ServiceNotify, ServesWhenTheManagersSocketIsGoneOrMalformed) {
  TempDir dir;
  const std::string keys = WriteKeys(dir);
  for (const std::string& socket : {dir.File("nobody-listens"), std::string("relative/path")}) {
    SCOPED_TRACE(socket);
    setenv("NOTIFY_SOCKET", socket.c_str(), 1);
    ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.File("db"), "--api-keys", keys},
                           dir.File("log"));
    unsetenv("NOTIFY_SOCKET");
    ASSERT_TRUE(service.running()) << service.Log();
    http::Client client("127.0.0.1", service.port());
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(service.Stop(SIGTERM), 0) << service.Log();
  }
}

}  // namespace
}  // namespace leaderboard::test
