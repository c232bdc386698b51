// The web game served by the leaderboard service (--web-root), and the pages of other origins it
// answers (--allow-origin): the real executable on loopback, spoken to over HTTP.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "http_client.h"
#include "test_env.h"

namespace leaderboard::test {
namespace {

namespace fs = std::filesystem;

// A HEAD request as a browser sends it, and all that comes back until the service closes.
std::string RawHead(int port, const std::string& path) {
  const int fd = ConnectLoopback(port, 10);
  if (fd < 0) return "";
  // Connection: close makes the service end the connection after its answer, so the read loop
  // below stops on 0. On a connection kept open it would stop only when the 10-second read limit
  // ran out.
  const std::string request = "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a connection already closed by the service into a failed send, where
  // SIGPIPE would end the whole test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Both a close (0) and an error or timeout (-1) end the loop, and whatever had arrived by then
  // is returned for the caller's checks to judge.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

// The served folder is a subfolder of the temporary one, so the tests have real files just outside
// the root to ask for. Each test gets a new fixture, and so its own files and database.
class WebRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.File("web");
    fs::create_directories(root_ + "/sub");
    WriteFile(root_ + "/index.html", "<!doctype html><title>game</title>");
    // The length 8 is needed because the literal starts with a NUL: without it the string would be
    // empty. The file comes to 8 + 3000 = 3008 bytes.
    WriteFile(root_ + "/brick-rescue.wasm", std::string("\0asm\1\0\0\0", 8) + std::string(3000, 'w'));
    // Its text differs from the .wasm file, so the body of an answer shows which of the two was
    // sent.
    WriteFile(root_ + "/brick-rescue.wasm.gz", "pretend these are gzipped bytes");
    WriteFile(root_ + "/brick-rescue.js", "var Module;");
    WriteFile(root_ + "/sub/notes.txt", "inside");
    WriteFile(root_ + "/.hidden", "a dotfile");
    // The secret lies beside the root: one step up from the root reaches it, two from /sub. The
    // links below give one way out of the root, which must fail, and one that stays inside, which
    // must work.
    WriteFile(dir_.File("secret"), "outside the root");
    fs::create_symlink(dir_.File("secret"), root_ + "/leads-out");
    fs::create_symlink(root_ + "/sub/notes.txt", root_ + "/leads-in");
  }

  // The system picks the port (0), so callers read it from service.port(). A service that did not
  // start only records a failure here, with its log, and the test goes on. The database and log
  // names are fixed, so two services started in one test would share them.
  std::unique_ptr<ServiceProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--listen",    "127.0.0.1:0",      "--database",   "sqlite:" + dir_.File("db"),
                                     "--api-keys",  WriteKeys(dir_),    "--web-root",   root_,
                                     "--address-rate", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto service = std::make_unique<ServiceProcess>(args, dir_.File("service.log"));
    EXPECT_TRUE(service->running()) << service->Log();
    return service;
  }

  // The answer to one request; an empty 0 answer when none came (the test then fails on it).
  static http::Response Send(const ServiceProcess& service, const std::string& method, const std::string& path,
                             http::Headers headers = {}) {
    // A new client for each request, so no connection or header carries over from one check to the
    // next.
    http::Client client("127.0.0.1", service.port());
    http::Request request;
    request.method = method;
    request.path = path;
    request.headers = std::move(headers);
    auto result = client.send(request);
    EXPECT_TRUE(result) << method << " " << path << ": " << to_string(result.error());
    return result ? *result : http::Response{};
  }

  // Outlives the services, which are locals of the test bodies and are destroyed before the
  // fixture removes this folder.
  TempDir dir_;
  std::string root_;
};

TEST_F(WebRoot, ServesThePageItsProgramAndDataWithTheirTypesCompressionAndTags) {
  auto service = Start();
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/", "text/html; charset=utf-8"},
               {"/index.html", "text/html; charset=utf-8"},
               {"/brick-rescue.wasm", "application/wasm"},
               {"/brick-rescue.js", "text/javascript; charset=utf-8"},
               {"/sub/notes.txt", "text/plain; charset=utf-8"},
               {"/leads-in", "application/octet-stream"}};
  // The type follows the name asked for, not the file behind it: /leads-in points to a .txt file
  // but has no extension itself, so it is application/octet-stream. The test names no
  // Accept-Encoding here, so the .wasm must come unpacked although a .gz lies beside it.
  for (const Case& c : cases) {
    auto r = Send(*service, "GET", c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r.get_header_value("Cache-Control"), "no-cache") << c.path;
    EXPECT_FALSE(r.get_header_value("ETag").empty()) << c.path;
    EXPECT_EQ(r.get_header_value("Content-Encoding"), "") << c.path;
  }
  EXPECT_EQ(Send(*service, "GET", "/").body, ReadFile(root_ + "/index.html"));
  EXPECT_EQ(Send(*service, "GET", "/brick-rescue.wasm").body, ReadFile(root_ + "/brick-rescue.wasm"));

  // The gzipped copy to a browser that takes gzip (and not to one that refuses it), tagged apart.
  auto packed = Send(*service, "GET", "/brick-rescue.wasm", {{"Accept-Encoding", "deflate, gzip;q=0.8, br"}});
  EXPECT_EQ(packed.get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(packed.get_header_value("Content-Type"), "application/wasm");
  // Tells caches to keep the two forms apart; otherwise one could hand the packed bytes to a
  // browser that refuses gzip.
  EXPECT_EQ(packed.get_header_value("Vary"), "Accept-Encoding");
  EXPECT_EQ(packed.body, ReadFile(root_ + "/brick-rescue.wasm.gz"));
  auto plain = Send(*service, "GET", "/brick-rescue.wasm", {{"Accept-Encoding", "gzip;q=0, br"}});
  EXPECT_EQ(plain.get_header_value("Content-Encoding"), "");
  // With one tag for both forms, a browser holding one could be told 304 when it asked for the
  // other.
  EXPECT_NE(plain.get_header_value("ETag"), packed.get_header_value("ETag"));
  // No copy gzipped: the file as it is.
  EXPECT_EQ(Send(*service, "GET", "/brick-rescue.js", {{"Accept-Encoding", "gzip"}}).get_header_value("Content-Encoding"),
            "");

  // A browser that has it is told so; a changed file is sent again.
  const std::string tag = plain.get_header_value("ETag");
  auto same = Send(*service, "GET", "/brick-rescue.wasm", {{"If-None-Match", tag}});
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
  WriteFile(root_ + "/brick-rescue.wasm", "rebuilt");
  // The time is moved 5 seconds ahead so that it surely differs from that of the file SetUp wrote
  // moments ago, however coarse the clock. The service keeps running throughout, so it must notice
  // the change without a restart.
  fs::last_write_time(root_ + "/brick-rescue.wasm", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  auto rebuilt = Send(*service, "GET", "/brick-rescue.wasm", {{"If-None-Match", tag}});
  EXPECT_EQ(rebuilt.status, 200);
  EXPECT_EQ(rebuilt.body, "rebuilt");

  // HEAD: the same head, no body (read off the socket: the tests' client reads a body by its length).
  const std::string head = RawHead(service->port(), "/index.html");
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << head;
  // The 4 skips the blank line that ends the head. Were it missing, npos + 4 would wrap round to 3
  // and the rest of the text would fail the comparison.
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << head;

  // The API beside it is the API.
  auto board = Send(*service, "GET", "/api/LeaderboardScores", {{"X-API-Key", kKey}});
  EXPECT_EQ(board.status, 200);
  EXPECT_EQ(board.body, "[]");
  EXPECT_EQ(Send(*service, "GET", "/healthz").status, 200);
  EXPECT_EQ(Send(*service, "POST", "/index.html").status, 404);
}

TEST_F(WebRoot, NothingOutsideTheRootNorHiddenIsServed) {
  auto service = Start();
  for (const char* path : {"/../secret", "/%2e%2e/secret", "/sub/../../secret", "/sub/%2E%2E/%2E%2E/secret", "/.hidden",
                           "/sub/.%2e/index.html", "/leads-out", "/sub/", "/sub", "/missing.js", "/index.html%00.js",
                           "/sub\\..\\..\\secret", "//etc/passwd"}) {
    // /sub/.%2e/index.html would resolve to a page that exists inside the root, and is still 404:
    // the step up itself is refused. In /index.html%00.js, a name cut at the NUL would be
    // index.html.
    auto r = Send(*service, "GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("outside the root"), std::string::npos) << path;
    EXPECT_EQ(r.body.find("a dotfile"), std::string::npos) << path;
  }
}

TEST_F(WebRoot, OnlyTheOriginsItIsToldMayCallItFromTheirPages) {
  auto service = Start({"--allow-origin", "https://play.example:8443", "--allow-origin", "http://127.0.0.1:5000"});
  const std::string own = "http://127.0.0.1:" + std::to_string(service->port());
  // Its own page, and a client that is no page, as before.
  for (const http::Headers& h : {http::Headers{}, http::Headers{{"Origin", own}}}) {
    // The loop's headers are const, so the key is added to a copy.
    auto r = Send(*service, "GET", "/api/LeaderboardScores", [&] {
      http::Headers all = h;
      all.emplace("X-API-Key", kKey);
      return all;
    }());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.get_header_value("Access-Control-Allow-Origin"), "");
  }
  // A page of an allowed origin may ask, and read the answer.
  auto preflight = Send(*service, "OPTIONS", "/api/LeaderboardScores",
                        {{"Origin", "https://play.example:8443"},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "content-type, x-api-key"}});
  // The preflight carries no API key, as browsers send none with it, so it must be answered
  // without one.
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.get_header_value("Access-Control-Allow-Origin"), "https://play.example:8443");
  EXPECT_NE(preflight.get_header_value("Access-Control-Allow-Headers").find("X-API-Key"), std::string::npos);
  EXPECT_NE(preflight.get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  auto board = Send(*service, "GET", "/api/LeaderboardScores", {{"Origin", "http://127.0.0.1:5000"}, {"X-API-Key", kKey}});
  EXPECT_EQ(board.status, 200);
  // The answer names the origin that asked, here the second one allowed, which is why it must also
  // vary by Origin.
  EXPECT_EQ(board.get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:5000");
  EXPECT_EQ(board.get_header_value("Vary"), "Origin");
  // Any other page is refused, whatever it asks.
  for (const char* origin : {"https://evil.example", "https://play.example", "http://play.example:8443", "null"})
    for (const char* method : {"GET", "OPTIONS", "POST"}) {
      // The key is valid, so the 403 can come only from the origin. Two of the origins differ from
      // an allowed one in just the port or the scheme; "null" is what browsers send for a page
      // without an origin of its own, such as a sandboxed frame.
      auto r = Send(*service, method, "/api/LeaderboardScores", {{"Origin", origin}, {"X-API-Key", kKey}});
      EXPECT_EQ(r.status, 403) << origin << " " << method;
      EXPECT_EQ(r.get_header_value("Access-Control-Allow-Origin"), "") << origin;
    }
}

// Exit code 2 goes with a value that is malformed in itself, such as port 99999 (above 65535) or
// an origin with a trailing slash. Code 1 goes with a well-formed folder name that cannot be
// served.
TEST(WebRootCommandLine, ABadOriginOrFolderIsRefusedNamingIt) {
  TempDir dir;
  const std::string keys = WriteKeys(dir);
  const std::string db = "sqlite:" + dir.File("db");
  fs::create_directories(dir.File("empty"));
  struct Case {
    std::vector<std::string> extra;
    int code;
    std::string says;
  } cases[] = {
      {{"--allow-origin", "https://play.example/"}, 2, "--allow-origin wants http(s)://HOST[:PORT]"},
      {{"--allow-origin", "*"}, 2, "--allow-origin wants"},
      {{"--allow-origin", "ftp://play.example"}, 2, "--allow-origin wants"},
      {{"--allow-origin", "https://play.example:99999"}, 2, "--allow-origin wants"},
      {{"--web-root", ""}, 2, "--web-root needs a folder"},
      {{"--web-root", dir.File("none")}, 1, "cannot serve --web-root " + dir.File("none") + ": not a folder"},
      {{"--web-root", dir.File("empty")}, 1, "it holds no index.html"},
  };
  for (const Case& c : cases) {
    // These arguments are the same in each case, so the refusal comes from the extra ones.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--database", db, "--api-keys", keys};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string stderrText;
    EXPECT_EQ(RunService(args, stderrText), c.code) << c.says;
    EXPECT_NE(stderrText.find(c.says), std::string::npos) << stderrText;
  }
}

}  // namespace
}  // namespace leaderboard::test
