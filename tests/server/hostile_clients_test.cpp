// brick-rescue-leaderboard against clients that do not play fair: slow ones, floods of headers,
// smuggled requests, too many connections, old TLS, records the game could not read. The real
// executable on loopback, spoken to over raw sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "backend_test.h"
#include "score_record.h"
#include "score_store.h"

namespace leaderboard::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPath = "/api/LeaderboardScores";

// A connection to 127.0.0.1:port from `from` (a loopback address), reads giving up after
// `seconds`; -1 when it cannot be made.
int Connect(int port, int seconds = 10, const char* from = nullptr) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval timeout{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads one answer (head and a Content-Length body); "" when the connection ended or timed out first.
std::string ReadAnswer(int fd) {
  std::string in;
  char buffer[4096];
  for (;;) {
    const size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const size_t at = in.find("Content-Length: ");
      if (at != std::string::npos && at < end) length = std::stoul(in.substr(at + 16));
      if (in.size() >= end + 4 + length) return in.substr(0, end + 4 + length);
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    in.append(buffer, static_cast<size_t>(n));
  }
}

// Whether the peer has closed: reads (and drops) until the end of the stream, for at most `seconds`.
bool ClosedByPeer(int fd, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
  }
  return false;
}

int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : -1;
}

std::string BodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string Get(const std::string& path = kPath) {
  return "GET " + path + " HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) + "\r\n\r\n";
}

std::string Post(const std::string& body) {
  return "POST /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Record(const std::string& date, int score, const std::string& name) {
  return nlohmann::json{{"Id", 0}, {"ScoreDate", date}, {"Score", score}, {"ScoreName", name}}.dump();
}

// One request on a connection of its own: the answer, or "" when none came.
std::string Exchange(int port, const std::string& request) {
  const int fd = Connect(port, 10);
  if (fd < 0) return "";
  const std::string answer = SendAll(fd, request) ? ReadAnswer(fd) : "";
  close(fd);
  return answer;
}

// The service's resident memory in kB (VmRSS).
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class HostileClients : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    keys_ = WriteKeys(dir_);
  }
  std::unique_ptr<ServiceProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--listen",       "127.0.0.1:0", "--database", database_, "--api-keys",
                                     keys_,            "--address-rate", "0",       "--key-rate", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto service = std::make_unique<ServiceProcess>(args, dir_.File("service.log"));
    EXPECT_TRUE(service->running()) << service->Log();
    return service;
  }
  std::string keys_;
};

// Hundreds of connections that trickle a head byte by byte, and connections that send headers
// without end: every ordinary request on the side is answered, the service stays small, the
// flooders are cut off at the head's cap and the trickling ones at the head's deadline (10 s).
TEST_P(HostileClients, SlowAndFloodingClientsHoldUpNobody) {
  auto service = Start({"--address-connections", "0"});
  const int port = service->port();
  constexpr int kSlow = 400, kFlooders = 20;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    const int fd = Connect(port, 1);
    ASSERT_GE(fd, 0) << i;
    ASSERT_TRUE(SendAll(fd, "GET /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    slow.push_back(fd);
  }
  const auto slowSince = Clock::now();
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (const int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // Each flooder sends up to 64 MB of small headers; the service answers 431 and closes long before.
  std::vector<std::thread> flooders;
  std::atomic<int> cutOff{0}, answered431{0};
  for (int i = 0; i < kFlooders; ++i) {
    flooders.emplace_back([&, i] {
      const int fd = Connect(port, 5);
      std::string lines = "GET /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\n";
      for (int n = 0; lines.size() < 65536; ++n) lines += "X-Flood-" + std::to_string(i) + "-" + std::to_string(n) + ": v\r\n";
      size_t sent = 0;
      while (sent < (64u << 20) && SendAll(fd, lines)) sent += lines.size();
      if (sent < (64u << 20)) ++cutOff;
      if (StatusOf(ReadAnswer(fd)) == 431) ++answered431;
      close(fd);
    });
  }
  // Meanwhile, an ordinary player posts and fetches.
  int answered = 0;
  long peakKb = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string answer =
        Exchange(port, i % 3 == 0 ? Post(Record("2026-12-24T18:30:05Z", i, "player")) : Get());
    const int status = StatusOf(answer);
    answered += status == 200 || status == 201;
    EXPECT_TRUE(status == 200 || status == 201) << i << ": " << answer;
    peakKb = std::max(peakKb, ResidentKb(service->pid()));
  }
  for (auto& flooder : flooders) flooder.join();
  EXPECT_EQ(answered, 60);
  EXPECT_EQ(cutOff, kFlooders) << "a flood of headers was read on and on";
  EXPECT_EQ(answered431, kFlooders);
#if defined(__SANITIZE_THREAD__)
  (void)peakKb;  // ThreadSanitizer's shadow memory counts in the resident size: no bound holds
#else
  EXPECT_LT(peakKb, 100 * 1024) << "resident memory under the attack";
#endif

  // The trickling ones are closed at the head's deadline, whatever they still send.
  int closed = 0;
  const int waitFor = 10 + 5 - static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                                     Clock::now() - slowSince).count());
  for (const int fd : slow) closed += ClosedByPeer(fd, std::max(waitFor, 1));
  stop = true;
  trickle.join();
  for (const int fd : slow) close(fd);
  EXPECT_EQ(closed, kSlow);
  EXPECT_EQ(StatusOf(Exchange(port, Get())), 200);
  EXPECT_EQ(service->Stop(SIGTERM), 0);
}

TEST_P(HostileClients, HeadsOverTheirCapsAreRefusedWithTheirStatus) {
  auto service = Start();
  std::string manyHeaders = "GET /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 101; ++i) manyHeaders += "A" + std::to_string(i) + ": 1\r\n";
  struct Case {
    std::string what, request;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a target of 9000 bytes", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
       "request target too long"},
      {"a header of 9000 bytes", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n", 431,
       "request headers too large"},
      {"102 headers", manyHeaders + "\r\n", 431, "request headers too large"},
      {"a request line that is not one", "HELLO\r\n\r\n", 400, "bad request"},
  };
  for (const Case& c : cases) {
    const int fd = Connect(service->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.request);
    const std::string answer = ReadAnswer(fd);
    EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer;
    EXPECT_EQ(BodyOf(answer), nlohmann::json({{"error", c.error}}).dump()) << c.what;
    EXPECT_TRUE(ClosedByPeer(fd, 5)) << c.what;
    close(fd);
  }
  // Just under the caps is still a request.
  std::string fullHead = "GET /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) + "\r\n";
  for (int i = 0; i < 98; ++i) fullHead += "A" + std::to_string(i) + ": 1\r\n";
  EXPECT_EQ(StatusOf(Exchange(service->port(), fullHead + "\r\n")), 200);
}

// A request that two servers in a chain could frame differently (one by its length, one by its
// chunks) is refused, and nothing after it on the connection is read as a request of its own.
TEST_P(HostileClients, RequestsFramedTwoWaysAreRefusedAndTheConnectionClosed) {
  auto service = Start();
  const std::string smuggled = Get("/healthz");
  const std::string head = "POST /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) +
                           "\r\nContent-Type: application/json\r\n";
  const std::string record = Record("2026-12-24T18:30:05Z", 1, "smuggler");
  std::ostringstream chunk;
  chunk << std::hex << record.size() << "\r\n" << record << "\r\n0\r\n\r\n";
  struct Case {
    std::string what, request;
  };
  const std::vector<Case> cases = {
      {"length, then chunks", head + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk.str() + smuggled},
      {"chunks, then length", head + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n" + chunk.str() + smuggled},
      {"two lengths", head + "Content-Length: " + std::to_string(record.size()) + "\r\nContent-Length: 4\r\n\r\n" +
                          record + smuggled},
      {"chunks that are not last", head + "Transfer-Encoding: chunked, identity\r\n\r\n" + chunk.str() + smuggled},
  };
  for (const Case& c : cases) {
    const int fd = Connect(service->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.request);
    const std::string answer = ReadAnswer(fd);
    EXPECT_EQ(StatusOf(answer), 400) << c.what << ": " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what << ": " << answer;
    EXPECT_TRUE(ClosedByPeer(fd, 5)) << c.what << ": a second answer came, or the connection stayed";
    close(fd);
  }
  EXPECT_EQ(BodyOf(Exchange(service->port(), Get())), "[]") << "nothing smuggled was stored";
}

TEST_P(HostileClients, ConnectionsAreCappedPerAddressAndInAll) {
  auto service = Start({"--max-connections", "6", "--address-connections", "4"});
  const int port = service->port();
  std::vector<int> mine;
  for (int i = 0; i < 4; ++i) {
    mine.push_back(Connect(port, 5));
    ASSERT_TRUE(SendAll(mine.back(), Get("/healthz")));
    ASSERT_EQ(StatusOf(ReadAnswer(mine.back())), 200) << i;
  }
  // A fifth from the same address is closed at once; another address still gets in.
  const int fifth = Connect(port, 5);
  SendAll(fifth, Get("/healthz"));
  EXPECT_EQ(ReadAnswer(fifth), "");
  close(fifth);
  std::vector<int> others;
  for (int i = 0; i < 2; ++i) {
    others.push_back(Connect(port, 5, "127.0.0.2"));
    ASSERT_GE(others.back(), 0);
    ASSERT_TRUE(SendAll(others.back(), Get("/healthz")));
    EXPECT_EQ(StatusOf(ReadAnswer(others.back())), 200) << "from 127.0.0.2";
  }
  // Six are open: a seventh is closed at once, from any address.
  const int seventh = Connect(port, 5, "127.0.0.3");
  SendAll(seventh, Get("/healthz"));
  EXPECT_EQ(ReadAnswer(seventh), "");
  close(seventh);
  // A place freed is taken again.
  close(mine.back());
  mine.pop_back();
  std::string answer;
  for (int attempt = 0; attempt < 50 && StatusOf(answer) != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answer = Exchange(port, Get("/healthz"));
  }
  EXPECT_EQ(StatusOf(answer), 200);
  for (const int fd : mine) close(fd);
  for (const int fd : others) close(fd);
  EXPECT_EQ(service->Stop(SIGTERM), 0);
  EXPECT_NE(service->Log().find("refused connections: "), std::string::npos) << service->Log();
}

// A record dated 9999 is refused; one stored before the rule (an older service took it) is left out
// of the board with one log line, and the rest of the board is served.
TEST_P(HostileClients, ARecordTheGameCannotReadIsRefusedAndOneStoredBeforeIsLeftOut) {
  {
    auto service = Start();
    const std::string answer = Exchange(service->port(), Post(Record("9999-12-31T23:59:59Z", 1, "late")));
    EXPECT_EQ(StatusOf(answer), 400) << answer;
    EXPECT_EQ(BodyOf(answer), R"({"error":"ScoreDate is outside the years 1700 to 2200"})");
    EXPECT_EQ(StatusOf(Exchange(service->port(), Post(Record("2026-12-24T18:30:05Z", 5, "fine")))), 201);
    EXPECT_EQ(service->Stop(SIGTERM), 0);
  }
  // As an older service stored it.
  auto store = OpenScoreStore(database_);
  store->Add({0, "9999-12-31T23:59:59Z", *ParseScoreDate("9999-12-31T23:59:59Z"), 900, "late"});
  store->Add({0, "2026-12-24T18:30:05Z", *ParseScoreDate("2026-12-24T18:30:05Z"), 7, std::string(40, 'n')});
  store.reset();
  auto service = Start();
  const std::string board = BodyOf(Exchange(service->port(), Get()));
  const auto records = nlohmann::json::parse(board);
  ASSERT_EQ(records.size(), 1u) << board;
  EXPECT_EQ(records[0]["ScoreName"], "fine");
  EXPECT_EQ(service->Stop(SIGTERM), 0);
  const std::string log = service->Log();
  EXPECT_NE(log.find("board: left out 2 stored records the game cannot read"), std::string::npos) << log;
}

BR_INSTANTIATE_BACKENDS(HostileClients);

// The outcome of a TLS handshake with the service, the client held to one protocol version and
// (for TLS 1.2) to the given suites.
bool Handshakes(int port, int version, const char* ciphers) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  SSL_CTX_set_security_level(context, 0);  // let the client offer what old clients offer
  if (ciphers) SSL_CTX_set_cipher_list(context, ciphers);
  const int fd = Connect(port, 5);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  const bool ok = SSL_connect(ssl) == 1;
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(context);
  ERR_clear_error();
  return ok;
}

TEST(ServiceTlsSuites, OnlyTls12WithAeadSuitesAndTls13AreOffered) {
  TempDir dir;
  MakeCertificate(dir.File("cert.pem"), dir.File("key.pem"));
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.File("db"), "--api-keys",
                          WriteKeys(dir), "--cert", dir.File("cert.pem"), "--key", dir.File("key.pem")},
                         dir.File("log"));
  ASSERT_TRUE(service.running()) << service.Log();
  // Connections that never send a ClientHello hold up nobody else's handshake.
  std::vector<int> silent;
  for (int i = 0; i < 50; ++i) silent.push_back(Connect(service.port(), 5));
  struct Case {
    int version;
    const char* ciphers;
    bool taken;
  };
  for (const Case& c : {Case{TLS1_3_VERSION, nullptr, true}, Case{TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
                        Case{TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
                        Case{TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", false},
                        Case{TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA384", false},
                        Case{TLS1_2_VERSION, "AES128-SHA", false}, Case{TLS1_1_VERSION, nullptr, false},
                        Case{TLS1_VERSION, nullptr, false}}) {
    EXPECT_EQ(Handshakes(service.port(), c.version, c.ciphers), c.taken)
        << std::hex << c.version << " " << (c.ciphers ? c.ciphers : "");
  }
  for (const int fd : silent) close(fd);
  EXPECT_EQ(service.Stop(SIGTERM), 0);
}

// Two instances on one PostgreSQL: a record posted to one shows on the other's board, without a
// restart, within a second or so.
TEST(ServiceInstances, ARecordPostedToOneInstanceShowsOnTheOther) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  TempDir dir;
  PostgresDatabase database;
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--database", database.url(), "--api-keys",
                                         WriteKeys(dir), "--address-rate", "0"};
  ServiceProcess first(args, dir.File("first.log")), second(args, dir.File("second.log"));
  ASSERT_TRUE(first.running() && second.running()) << first.Log() << second.Log();
  EXPECT_EQ(BodyOf(Exchange(second.port(), Get())), "[]");
  EXPECT_EQ(StatusOf(Exchange(first.port(), Post(Record("2026-12-24T18:30:05Z", 42, "elsewhere")))), 201);
  std::string board;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (board.find("elsewhere") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    board = BodyOf(Exchange(second.port(), Get()));
  }
  EXPECT_NE(board.find("elsewhere"), std::string::npos) << board;
}

}  // namespace
}  // namespace leaderboard::test
