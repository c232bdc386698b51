// brick-rescue-leaderboard as the game and an operator meet it: the real executable on loopback,
// spoken to over HTTP(S).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "backend_test.h"
#include "http_client.h"

namespace leaderboard::test {
namespace {

using json = nlohmann::ordered_json;

const http::Headers kKeyHeaders = {{"X-API-Key", kKey}, {"Accept", "application/json"}};
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kPath = "/api/LeaderboardScores";

std::string Body(const std::string& date, int score, const std::string& name) {
  return json{{"Id", 0}, {"ScoreDate", date}, {"Score", score}, {"ScoreName", name}}.dump();
}

std::unique_ptr<http::Client> ClientFor(const ServiceProcess& service) {
  auto client = std::make_unique<http::Client>("127.0.0.1", service.port());
  client->set_connection_timeout(5);
  client->set_read_timeout(30);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  return client;
}

// Sends bytes as they stand and reads until the server closes or `until` shows up.
std::string RawExchange(int port, const std::string& request, const std::string& until = "") {
  const int fd = ConnectLoopback(port, 10);
  if (fd < 0) return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    response.append(buffer, static_cast<size_t>(n));
    if (!until.empty() && response.find(until) != std::string::npos) break;
  }
  close(fd);
  return response;
}

// A service on loopback over one back end, rate limits off unless a test sets them.
class Service : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    keys_ = WriteKeys(dir_, {kKey, kSecondKey});
  }

  std::unique_ptr<ServiceProcess> Start(std::vector<std::string> extra = {"--address-rate", "0", "--key-rate", "0"}) {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--database", database_, "--api-keys", keys_};
    args.insert(args.end(), extra.begin(), extra.end());
    auto service = std::make_unique<ServiceProcess>(args, dir_.File("service.log"));
    EXPECT_TRUE(service->running()) << service->Log();
    return service;
  }

  static http::Result Post(http::Client& client, const std::string& body, const char* type = kJsonType) {
    return client.Post(kPath, kKeyHeaders, body, type);
  }

  std::string keys_;
};

TEST_P(Service, AnswersTheGamesRequestsAndStoresARepeatOnce) {
  auto service = Start();
  EXPECT_EQ(service->banner(), "listening on http://127.0.0.1:" + std::to_string(service->port()));
  auto client = ClientFor(*service);

  auto empty = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->get_header_value("Content-Type"), kJsonType);
  EXPECT_EQ(empty->body, "[]");

  std::vector<json> stored;
  for (const auto& [date, score] : std::vector<std::pair<std::string, int>>{{"2026-12-24T18:30:05+01:00", 500},
                                                                            {"2026-12-24T18:31:00.5+01:00", 900},
                                                                            {"2026-12-24T18:32:00+01:00", 500}}) {
    auto posted = Post(*client, Body(date, score, "P" + std::to_string(stored.size())));
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 201) << posted->body;
    json record = json::parse(posted->body);
    EXPECT_EQ(record["ScoreDate"], date);
    EXPECT_EQ(posted->get_header_value("Location"), std::string(kPath) + "/" + std::to_string(record["Id"].get<int>()));
    stored.push_back(record);
  }
  auto again = Post(*client, Body("2026-12-24T18:30:05+01:00", 500, "P0"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 201);
  EXPECT_EQ(json::parse(again->body), stored[0]) << "the repeat answers the record already stored";

  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->body, "[" + stored[1].dump() + "," + stored[0].dump() + "," + stored[2].dump() + "]")
      << "best first, ties by the earlier date, members in the game's order";
  auto one = client->Get(std::string(kPath) + "/" + std::to_string(stored[1]["Id"].get<int>()), kKeyHeaders);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->body, stored[1].dump());
  auto none = client->Get(std::string(kPath) + "/99999", kKeyHeaders);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  auto health = client->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(service->Stop(SIGTERM), 0);
}

TEST_P(Service, RefusesBadRequestsWithTheirStatusAndReason) {
  auto service = Start();
  auto client = ClientFor(*service);
  const std::string good = Body("2026-12-24T18:30:05+01:00", 1, "ok");
  struct Case {
    std::string body;
    std::string type;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"{not json", kJsonType, 400, "body is not JSON"},
      {"[]", kJsonType, 400, "body is not a JSON object"},
      {R"({"ScoreDate":"2026-12-24T18:30:05+01:00","Score":1})", kJsonType, 400, "ScoreName is missing"},
      {Body("2026-12-24T18:30:05", 1, "a"), kJsonType, 400,
       "ScoreDate is not an ISO 8601 date and time with an offset"},
      {R"({"ScoreDate":"2026-12-24T18:30:05Z","Score":4294967296,"ScoreName":"a"})", kJsonType, 400,
       "Score is not a 32-bit integer"},
      {Body("2026-12-24T18:30:05Z", 1, std::string(33, 'n')), kJsonType, 400, "ScoreName is longer than 32 characters"},
      {Body("2026-12-24T18:30:05Z", 1, "line\nbreak"), kJsonType, 400, "ScoreName contains a control character"},
      {"{\"ScoreDate\":\"2026-12-24T18:30:05Z\",\"Score\":1,\"ScoreName\":\"\xc3\x28\"}", kJsonType, 400,
       "body is not valid UTF-8"},
      {good, "text/plain", 415, "Content-Type must be application/json"},
      {good, "application/json; charset=latin1", 415, "Content-Type must be application/json"},
      {good + std::string(4097 - good.size(), ' '), kJsonType, 413, "body larger than this request may carry"},
      {std::string(10 * 1024 * 1024, '['), kJsonType, 413, "body larger than this request may carry"},
  };
  for (const Case& c : cases) {
    auto response = Post(*client, c.body, c.type.c_str());
    ASSERT_TRUE(response) << c.error;
    EXPECT_EQ(response->status, c.status) << c.error;
    EXPECT_EQ(response->get_header_value("Content-Type"), kJsonType) << c.error;
    EXPECT_EQ(response->body, json({{"error", c.error}}).dump()) << c.error;
  }
  // A body of exactly 4 KiB is still read.
  auto padded = Post(*client, good + std::string(4096 - good.size(), ' '));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->status, 201);

  // A chunked body carries no length up front: it is cut off at the limit all the same.
  std::string chunked = "POST /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) +
                        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 16; ++i) chunked += "400\r\n" + std::string(1024, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  const std::string answer = RawExchange(service->port(), chunked, "}");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;

  const std::vector<std::tuple<std::string, std::string, int>> routes = {{"DELETE", kPath, 405},
                                                                         {"PUT", kPath, 405},
                                                                         {"POST", "/healthz", 405},
                                                                         {"GET", "/api/Other", 404},
                                                                         {"GET", "/", 404}};
  for (const auto& [method, path, status] : routes) {
    http::Request request;
    request.method = method;
    request.path = path;
    request.headers = kKeyHeaders;
    auto response = client->send(request);
    ASSERT_TRUE(response) << method << " " << path;
    EXPECT_EQ(response->status, status) << method << " " << path;
    EXPECT_EQ(json::parse(response->body).contains("error"), true) << response->body;
    if (status == 405) {
      EXPECT_FALSE(response->get_header_value("Allow").empty());
    }
  }
  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  EXPECT_EQ(json::parse(board->body).size(), 1u) << "nothing refused was stored";
}

TEST_P(Service, NamesWithQuotesSqlAndAnyScriptAreStoredAsTyped) {
  auto service = Start();
  auto client = ClientFor(*service);
  const std::vector<std::string> names = {"",
                                          "O'Neil",
                                          "\"Q\" \\ /",
                                          "x'); DROP TABLE scores;--",
                                          "' OR '1'='1",
                                          "Zoë 猫 🐈",
                                          "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ０１２３４５"};
  for (size_t i = 0; i < names.size(); ++i) {
    auto posted = Post(*client, Body("2026-12-24T18:30:05Z", static_cast<int>(100 - i), names[i]));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201) << names[i] << posted->body;
  }
  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  const json records = json::parse(board->body);
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(records[i]["ScoreName"], names[i]);
}

TEST_P(Service, OnlyAConfiguredKeyIsLetInAndNoKeyIsLogged) {
  auto service = Start();
  auto client = ClientFor(*service);
  int requests = 0;
  const auto status = [&](const http::Headers& headers) {
    ++requests;
    auto response = client->Get(kPath, headers);
    return response ? response->status : -1;
  };
  EXPECT_EQ(status({{"X-API-Key", kKey}}), 200);
  EXPECT_EQ(status({{"X-API-Key", kSecondKey}}), 200) << "a second key, for rotation";
  EXPECT_EQ(status({}), 401);
  EXPECT_EQ(status({{"X-API-Key", "Test0key0for0the0leaderboard0003"}}), 401);
  EXPECT_EQ(status({{"X-API-Key", std::string(kKey) + "x"}}), 401);
  EXPECT_EQ(status({{"X-API-Key", std::string(kKey).substr(1)}}), 401);
  EXPECT_EQ(status({{"X-API-Key", "test0key0for0the0leaderboard0001"}}), 401) << "keys are case-sensitive";
  ++requests;
  auto unauthorisedPost = client->Post(kPath, Body("2026-12-24T18:30:05Z", 1, "x"), kJsonType);
  ASSERT_TRUE(unauthorisedPost);
  EXPECT_EQ(unauthorisedPost->status, 401);
  EXPECT_EQ(unauthorisedPost->body, R"({"error":"missing or wrong API key"})");
  ++requests;
  auto health = client->Get("/healthz");  // a load balancer has no key
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  ++requests;
  auto withQuery = client->Get(std::string(kPath) + "?X-API-Key=" + kKey, kKeyHeaders);
  ASSERT_TRUE(withQuery);
  EXPECT_EQ(withQuery->status, 200);

  EXPECT_EQ(service->Stop(SIGTERM), 0);
  const std::string log = service->Log();
  EXPECT_EQ(log.find(kKey), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecondKey), std::string::npos) << log;
  int requestLines = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" GET /") != std::string::npos || line.find(" POST /") != std::string::npos) {
      ++requestLines;
      EXPECT_TRUE(line.find(" 200 ") != std::string::npos || line.find(" 401 ") != std::string::npos) << line;
      EXPECT_NE(line.find("ms"), std::string::npos) << "the time taken: " << line;
    }
  }
  EXPECT_EQ(requestLines, requests) << log;
}

TEST_P(Service, LimitsEachAddressAndEachKey) {
  {
    auto service = Start({"--address-rate", "2", "--key-rate", "0"});
    auto client = ClientFor(*service);
    int refused = 0;
    std::string retryAfter;
    for (int i = 0; i < 20; ++i) {
      auto response = client->Get(kPath, i % 2 ? kKeyHeaders : http::Headers{{"X-API-Key", kSecondKey}});
      ASSERT_TRUE(response);
      if (response->status == 429) {
        ++refused;
        retryAfter = response->get_header_value("Retry-After");
        EXPECT_EQ(response->body, R"({"error":"too many requests"})");
      }
    }
    EXPECT_GE(refused, 10) << "one address, whatever the key";
    EXPECT_FALSE(retryAfter.empty());
    auto health = client->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << "health checks are not limited";
  }
  {
    auto service = Start({"--address-rate", "0", "--key-rate", "2"});
    auto client = ClientFor(*service);
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
      auto response = client->Get(kPath, kKeyHeaders);
      ASSERT_TRUE(response);
      refused += response->status == 429;
    }
    EXPECT_GE(refused, 10);
    auto other = client->Get(kPath, {{"X-API-Key", kSecondKey}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200) << "another key has its own allowance";
  }
}

TEST_P(Service, FiftyClientsPostingAtOnceLoseNothingAndStoreNothingTwice) {
  auto service = Start({"--address-rate", "0", "--key-rate", "0", "--max-records", "100000"});
  constexpr int kClients = 50, kEach = 100;
  std::mutex mutex;
  std::map<std::string, int> idByRecord;  // every record answered 201, with its Id
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto client = ClientFor(*service);
      for (int i = 0; i <= kEach; ++i) {
        // The last post repeats the first, as a game would after an answer that got lost.
        const int n = i == kEach ? 0 : i;
        const std::string body = Body("2026-12-24T18:30:05.1234567+01:00", n, "client " + std::to_string(c));
        auto response = Post(*client, body);
        if (!response || response->status != 201) {
          ADD_FAILURE() << (response ? response->body : http::to_string(response.error()));
          ++failures;
          continue;
        }
        const int id = json::parse(response->body)["Id"];
        std::lock_guard lock(mutex);
        auto [it, inserted] = idByRecord.emplace(body, id);
        if (!inserted && it->second != id) ++failures;
      }
    });
  }
  for (auto& thread : clients) thread.join();
  EXPECT_EQ(failures, 0);

  auto client = ClientFor(*service);
  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  const json records = json::parse(board->body);
  EXPECT_EQ(records.size(), static_cast<size_t>(kClients * kEach));
  std::set<int> ids;
  for (const json& record : records) {
    ids.insert(record["Id"].get<int>());
    const std::string body = Body(record["ScoreDate"], record["Score"], record["ScoreName"]);
    auto it = idByRecord.find(body);
    ASSERT_NE(it, idByRecord.end()) << body;
    EXPECT_EQ(it->second, record["Id"].get<int>());
  }
  EXPECT_EQ(ids.size(), records.size());
}

TEST_P(Service, EveryRecordAnswered201SurvivesAKillMidLoad) {
  auto service = Start({"--address-rate", "0", "--key-rate", "0", "--max-records", "100000"});
  constexpr int kClients = 50;
  std::mutex mutex;
  std::map<std::string, int> acknowledged;
  std::atomic<bool> dead{false};
  std::atomic<int> count{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto client = ClientFor(*service);
      for (int i = 0; i < 100000 && !dead; ++i) {
        const std::string body = Body("2026-12-24T18:30:05Z", i, "killed " + std::to_string(c));
        auto response = Post(*client, body);
        if (!response) continue;  // killed, or the connection went with it
        if (response->status != 201) continue;
        std::lock_guard lock(mutex);
        acknowledged.emplace(body, json::parse(response->body)["Id"].get<int>());
        ++count;
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count < 1000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(service->Stop(SIGKILL), 128 + SIGKILL);
  dead = true;
  for (auto& thread : clients) thread.join();
  ASSERT_GE(acknowledged.size(), 1000u);

  auto restarted = Start({"--address-rate", "0", "--key-rate", "0", "--max-records", "100000"});
  auto client = ClientFor(*restarted);
  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  std::map<std::string, int> stored;
  for (const json& record : json::parse(board->body)) {
    const std::string body = Body(record["ScoreDate"], record["Score"], record["ScoreName"]);
    EXPECT_TRUE(stored.emplace(body, record["Id"].get<int>()).second) << "stored twice: " << body;
  }
  size_t missing = 0;
  for (const auto& [body, id] : acknowledged) {
    auto it = stored.find(body);
    missing += it == stored.end() || it->second != id;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " records answered 201";
  // The game posts again what it never heard back about: those land once.
  auto repeat = Post(*client, acknowledged.begin()->first);
  ASSERT_TRUE(repeat);
  EXPECT_EQ(json::parse(repeat->body)["Id"], acknowledged.begin()->second);
}

TEST_P(Service, SigtermFinishesTheRequestInFlightAndStopsCleanly) {
  auto service = Start();
  // A kept-alive connection that has had its answer and waits for nothing.
  const int idle = ConnectLoopback(service->port(), 3);
  const std::string fetch = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  send(idle, fetch.data(), fetch.size(), MSG_NOSIGNAL);
  std::string first;
  char chunk[4096];
  for (ssize_t n;
       first.find("{\"status\":\"ok\"}") == std::string::npos && (n = recv(idle, chunk, sizeof chunk, 0)) > 0;) {
    first.append(chunk, static_cast<size_t>(n));
  }
  ASSERT_NE(first.find("{\"status\":\"ok\"}"), std::string::npos) << first;

  const std::string body = Body("2026-12-24T18:30:05Z", 77, "in flight");
  const std::string head = "POST /api/LeaderboardScores HTTP/1.1\r\nHost: x\r\nX-API-Key: " + std::string(kKey) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(service->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the service is reading the body
  kill(service->pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[4096];
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (ssize_t n; response.find("}") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    response.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_EQ(response.rfind("HTTP/1.1 201", 0), 0u) << response;
  // The idle one is closed at once rather than at the end of its keep-alive time (5 s).
  char rest[16];
  EXPECT_EQ(recv(idle, rest, sizeof rest, 0), 0) << "still open (or reset) after the stop";
  close(idle);
  EXPECT_EQ(service->Wait(), 0);
  const std::string log = service->Log();
  EXPECT_NE(log.find("stopping on SIGTERM"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;

  auto restarted = Start();
  auto client = ClientFor(*restarted);
  auto board = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  EXPECT_NE(board->body.find("in flight"), std::string::npos) << board->body;
}

BR_INSTANTIATE_BACKENDS(Service);

TEST(ServiceDown, SqliteHeldByAnotherWriterAnswers503ToPostsAndServesReads) {
  TempDir dir;
  const std::string file = dir.File("scores.sqlite");
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + file, "--api-keys", WriteKeys(dir)},
                         dir.File("log"));
  ASSERT_TRUE(service.running()) << service.Log();
  auto client = ClientFor(service);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // The service's verifiers look at their queue now and then: the lock waits for such a read to end.
  sqlite3_busy_timeout(other, 5000);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto refused = client->Post(kPath, kKeyHeaders, Body("2026-12-24T18:30:05Z", 1, "a"), kJsonType);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, R"({"error":"database unavailable"})");
  auto read = client->Get(kPath, kKeyHeaders);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  auto accepted = client->Post(kPath, kKeyHeaders, Body("2026-12-24T18:30:05Z", 1, "a"), kJsonType);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 201);
  EXPECT_EQ(service.Stop(SIGTERM), 0);
  EXPECT_NE(service.Log().find("POST /api/LeaderboardScores 503"), std::string::npos) << service.Log();
}

TEST(ServiceDown, PostgresThatGoesAwayAnswers503AndRecovers) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  TempDir dir;
  PostgresDatabase database;
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", database.url(), "--api-keys", WriteKeys(dir)},
                         dir.File("log"));
  ASSERT_TRUE(service.running()) << service.Log();
  auto client = ClientFor(service);
  database.Drop();
  for (const char* path : {kPath, "/healthz"}) {
    auto response = client->Get(path, kKeyHeaders);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503) << path;
    EXPECT_EQ(response->body, R"({"error":"database unavailable"})");
  }
  auto post = client->Post(kPath, kKeyHeaders, Body("2026-12-24T18:30:05Z", 1, "a"), kJsonType);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 503);
  database.Create();
  post = client->Post(kPath, kKeyHeaders, Body("2026-12-24T18:30:05Z", 1, "a"), kJsonType);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 201) << post->body;
}

TEST(ServiceTls, ServesHttpsWithItsCertificateToAClientThatTrustsIt) {
  TempDir dir;
  MakeCertificate(dir.File("cert.pem"), dir.File("key.pem"));
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.File("db"), "--api-keys",
                          WriteKeys(dir), "--cert", dir.File("cert.pem"), "--key", dir.File("key.pem")},
                         dir.File("log"));
  ASSERT_TRUE(service.running()) << service.Log();
  EXPECT_EQ(service.banner(), "listening on https://127.0.0.1:" + std::to_string(service.port()));

  http::SSLClient trusting("127.0.0.1", service.port());
  trusting.set_ca_cert_path(dir.File("cert.pem").c_str());
  trusting.enable_server_certificate_verification(true);
  auto posted = trusting.Post(kPath, kKeyHeaders, Body("2026-12-24T18:30:05Z", 5, "tls"), kJsonType);
  ASSERT_TRUE(posted) << http::to_string(posted.error());
  EXPECT_EQ(posted->status, 201);
  auto board = trusting.Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  EXPECT_NE(board->body.find("\"tls\""), std::string::npos);

  http::SSLClient stranger("127.0.0.1", service.port());
  stranger.enable_server_certificate_verification(true);
  EXPECT_FALSE(stranger.Get("/healthz")) << "a certificate nobody vouches for is refused";
  http::Client plain("127.0.0.1", service.port());
  plain.set_read_timeout(5);
  auto inClear = plain.Get(kPath, kKeyHeaders);
  EXPECT_TRUE(!inClear || inClear->status != 200) << "no answer in clear on the TLS port";
  EXPECT_EQ(service.Stop(SIGTERM), 0);
}

TEST(ServiceCommandLine, MistakesExit2AndWhatCannotBeOpenedExits1NamingIt) {
  TempDir dir;
  const std::string keys = WriteKeys(dir);
  const std::string db = "sqlite:" + dir.File("db");
  WriteFile(dir.File("badkeys"), "this-is-not-a-key-but-a-secret\n");
  // A port already taken.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(taken, 1);
  socklen_t length = sizeof address;
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string takenPort = std::to_string(ntohs(address.sin_port));
  // A port another listener holds and offers to share, as a second copy of the service would:
  // sharing it would split the clients' connections between the two.
  const int shared = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(shared, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  address.sin_port = 0;
  ASSERT_EQ(bind(shared, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(shared, 1);
  length = sizeof address;
  getsockname(shared, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string sharedPort = std::to_string(ntohs(address.sin_port));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, 2, "--listen is required"},
      {{"--listen", "127.0.0.1:0", "--database", db, "--api-keys", keys, "--bogus"}, 2, "unknown option --bogus"},
      {{"--listen", "0.0.0.0:0", "--database", db, "--api-keys", keys}, 2, "plain HTTP only on a loopback address"},
      {{"--listen", "127.0.0.1:0", "--database", "mysql://x", "--api-keys", keys}, 2, "--database wants"},
      {{"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.File("none/db"), "--api-keys", keys},
       1,
       "cannot open database sqlite:" + dir.File("none/db")},
      {{"--listen", "127.0.0.1:0", "--database", "postgresql://u:hunter2@127.0.0.1:1/x", "--api-keys", keys},
       1,
       "cannot open database postgresql://u:***@127.0.0.1:1/x"},
      {{"--listen", "127.0.0.1:0", "--database", db, "--api-keys", dir.File("nokeys")},
       1,
       dir.File("nokeys") + ": cannot read the API keys file"},
      {{"--listen", "127.0.0.1:0", "--database", db, "--api-keys", dir.File("badkeys")},
       1,
       dir.File("badkeys") + ":1: an API key must be 32 letters or digits"},
      {{"--listen", "127.0.0.1:" + takenPort, "--database", db, "--api-keys", keys},
       1,
       "cannot listen on 127.0.0.1:" + takenPort},
      {{"--listen", "127.0.0.1:" + sharedPort, "--database", db, "--api-keys", keys},
       1,
       "cannot listen on 127.0.0.1:" + sharedPort},
      {{"--listen", "127.0.0.1:0", "--database", db, "--api-keys", keys, "--cert", dir.File("nocert"), "--key",
        dir.File("nokey")},
       1,
       "cannot load the certificate " + dir.File("nocert")},
  };
  for (const Case& c : cases) {
    std::string stderrText;
    EXPECT_EQ(RunService(c.args, stderrText), c.code) << c.says;
    EXPECT_NE(stderrText.find(c.says), std::string::npos) << stderrText;
    if (c.code == 2) {
      EXPECT_NE(stderrText.find("usage: brick-rescue-leaderboard"), std::string::npos);
    }
    EXPECT_EQ(stderrText.find("hunter2"), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("this-is-not-a-key-but-a-secret"), std::string::npos) << stderrText;
  }
  close(taken);
  close(shared);
}

}  // namespace
}  // namespace leaderboard::test
