// Scores that prove themselves: the real service verifying the real game's recordings on loopback,
// and recordings from anyone (tampered, of another game, of another version, hostile) never
// verifying anything nor holding the service up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend_test.h"
#include "http_client.h"
#include "replay/recording.h"

namespace leaderboard::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const http::Headers kKeyHeaders = {{"X-API-Key", kKey}, {"Accept", "application/json"}};
constexpr const char* kPath = "/api/LeaderboardScores";
constexpr const char* kJsonType = "application/json; charset=utf-8";

// Runs the game to its end; its stdout (the report is its last line), or "" when it failed.
std::string RunGame(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  // Standard error is kept aside: a run that fails says why in the test's output.
  char errPath[] = "/tmp/br-verify-game-XXXXXX";
  const int err = mkstemp(errPath);
  if (err < 0) return "";
  unlink(errPath);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err, 2);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> all = {BR_GAME_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string errors;
  for (off_t at = 0; (n = pread(err, buffer, sizeof buffer, at)) > 0; at += n) errors.append(buffer, static_cast<size_t>(n));
  close(err);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return text;
  ADD_FAILURE() << "the game ended with " << (WIFEXITED(status) ? "exit status " : "signal ")
                << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << "; its errors ended:\n"
                << errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);
  return "";
}

json LastReport(const std::string& out) {
  const size_t start = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
  return json::parse(out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
}

std::string Gzip(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The recording written anew with `change` applied to what was read: a well-formed file whose
// every check holds, as someone who knows the format would make one.
std::string Rewritten(const TempDir& dir, const std::string& from, const std::string& name,
                      const std::function<void(br::Recording&)>& change) {
  br::Recording recording;
  std::string error;
  if (!br::ReadRecording(from, recording, error)) return "";
  change(recording);
  const std::string path = dir.File(name);
  br::RecordingWriter writer;
  if (!writer.Open(path, recording.header)) return "";
  for (const br::RecordedFrame& frame : recording.frames) writer.WriteFrame(frame);
  writer.Close();
  return ReadFile(path);
}

// A game played by the built-in player from the opening menu, recorded from its start to the frame
// a name was saved in: the proof of that score, as the game sends it.
struct Proof {
  std::string file;
  int score = 0;
  std::string name;
};
Proof MakeProof(const TempDir& dir, uint64_t seed) {
  const std::string data = dir.File("data-" + std::to_string(seed));
  const std::string whole = dir.File("whole-" + std::to_string(seed) + ".brrec");
  // Played and recorded until a name is saved; the recording is then cut at the end of the frame of
  // the last name saved, as the game cuts the proof it keeps (the same input, so the same game).
  for (int64_t frames = 30000; frames <= 240000; frames *= 2) {
    const json report = LastReport(RunGame({"--headless", "--autoplay", "--seed", std::to_string(seed), "--frames",
                                            std::to_string(frames), "--data-dir", data, "--record", whole, "--report"}));
    std::filesystem::remove_all(data);
    if (!report.is_object() || !report.contains("saved_frame")) continue;
    const uint64_t saved = report["saved_frame"].get<uint64_t>();
    const std::string name = "proof-" + std::to_string(seed) + ".brrec";
    bool cut = false;
    Rewritten(dir, whole, name, [&](br::Recording& r) {
      cut = saved > 0 && r.frames.size() >= saved && r.frames[saved - 1].frame == saved;
      if (cut) r.frames.resize(saved);
    });
    if (!cut) return {};
    return {dir.File(name), static_cast<int>(report["saved_score"].get<int64_t>()),
            report["saved_name"].get<std::string>()};
  }
  return {};
}

class Verification : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    keys_ = WriteKeys(dir_);
  }

  std::unique_ptr<ServiceProcess> Start(std::vector<std::string> extra, const std::string& log = "service.log") {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--database", database_,   "--api-keys",
                                     keys_,      "--address-rate", "0",    "--key-rate", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto service = std::make_unique<ServiceProcess>(args, dir_.File(log));
    EXPECT_TRUE(service->running()) << service->Log();
    return service;
  }

  static std::unique_ptr<http::Client> ClientFor(const ServiceProcess& service) {
    auto client = std::make_unique<http::Client>("127.0.0.1", service.port());
    client->set_read_timeout(10);
    return client;
  }

  // Posts a record; its Id.
  static int PostRecord(http::Client& client, const std::string& date, int score, const std::string& name) {
    auto posted = client.Post(
        kPath, kKeyHeaders, json{{"Id", 0}, {"ScoreDate", date}, {"Score", score}, {"ScoreName", name}}.dump(),
        kJsonType);
    EXPECT_TRUE(posted);
    if (!posted) return 0;
    EXPECT_EQ(posted->status, 201) << posted->body;
    return json::parse(posted->body).value("Id", 0);
  }

  static http::Result Upload(http::Client& client, int id, const std::string& body, const char* encoding = "gzip") {
    http::Headers headers = kKeyHeaders;
    if (*encoding) headers.emplace("Content-Encoding", encoding);
    return client.Post(std::string(kPath) + "/" + std::to_string(id) + "/recording", headers, body,
                       "application/octet-stream");
  }

  // The record's recording state once it is no longer waiting (or what it was after 60 s).
  static json Judged(http::Client& client, int id) {
    json status;
    for (int i = 0; i < 600; ++i) {
      auto answer = client.Get(std::string(kPath) + "/" + std::to_string(id) + "/recording", kKeyHeaders);
      if (answer && answer->status == 200) {
        status = json::parse(answer->body);
        if (status["State"] != "queued" && status["State"] != "verifying") return status;
      }
      std::this_thread::sleep_for(100ms);
    }
    return status;
  }

  static std::map<int, bool> BoardVerified(http::Client& client) {
    std::map<int, bool> marks;
    auto board = client.Get(kPath, kKeyHeaders);
    EXPECT_TRUE(board && board->status == 200);
    if (board)
      for (const json& row : json::parse(board->body)) marks[row["Id"].get<int>()] = row["Verified"].get<bool>();
    return marks;
  }

  // The proof of the built-in player's game of `seed`, made once per process by the first test that
  // asks (ctest runs each test in a process of its own, and reads a failure in a suite's set-up as
  // a skip: one here fails the test that asked). Its file is "" when the game saved no name.
  static const Proof& ProofOf(uint64_t seed) {
    static TempDir dir;
    static std::map<uint64_t, Proof> made;
    auto it = made.find(seed);
    if (it == made.end()) it = made.emplace(seed, MakeProof(dir, seed)).first;
    return it->second;
  }
  static constexpr const char* kNoProof = "the built-in player saved no name to make a proof of";

  std::string keys_;
};

TEST_P(Verification, TheGameSendsItsProofAndTheServiceVerifiesIt) {
  auto service = Start({"--verify-with", BR_GAME_EXE});
  auto client = ClientFor(*service);
  // The game itself, from the opening menu, with the board online: it saves names, posts their
  // records and sends each record's recording.
  const std::string data = dir_.File("player");
  std::filesystem::create_directories(data);
  WriteFile(data + "/config.json", json{{"leaderboard.baseUrl", "http://127.0.0.1:" + std::to_string(service->port())},
                                        {"leaderboard.apiKey", kKey}}
                                       .dump());
  ASSERT_FALSE(
      RunGame({"--headless", "--autoplay", "--seed", "5", "--frames", "150000", "--data-dir", data, "--report"}).empty());
  const json kept = json::parse(ReadFile(data + "/leaderboard-records.json"));
  ASSERT_FALSE(kept["records"].empty());
  for (const json& record : kept["records"]) {
    EXPECT_EQ(record["state"], "posted");
    EXPECT_EQ(record["recordingState"], "sent") << record.dump();
    EXPECT_EQ(Judged(*client, record["Id"].get<int>())["State"], "verified") << record.dump();
  }
  for (const auto& [id, verified] : BoardVerified(*client)) EXPECT_TRUE(verified) << id;
  // Nothing waits beside the records once their recordings are sent.
  EXPECT_TRUE(std::filesystem::is_empty(data + "/leaderboard-recordings"));
}

TEST_P(Verification, OnlyTheRecordingOfThatVeryRecordVerifiesIt) {
  const Proof& own = ProofOf(5);
  const Proof& other = ProofOf(11);
  ASSERT_FALSE(own.file.empty()) << kNoProof;
  ASSERT_FALSE(other.file.empty()) << kNoProof;
  auto service = Start({"--verify-with", BR_GAME_EXE});
  auto client = ClientFor(*service);
  const std::string proof = ReadFile(own.file);
  // One frame's input changed: halfway through the game, one frame's step is twice as long.
  const std::string tampered = Rewritten(dir_, own.file, "tampered.brrec", [](br::Recording& r) {
    r.frames[r.frames.size() / 2].step *= 2;
  });
  ASSERT_FALSE(tampered.empty());
  ASSERT_NE(tampered, proof);
  // The same game as recorded by another version of the game: data this service does not hold.
  const std::string otherVersion =
      Rewritten(dir_, own.file, "other-version.brrec", [](br::Recording& r) { r.header.version = "0.9.9"; });

  struct Case {
    const char* what;
    std::string recording;  // empty: none sent
    const char* state;      // of the recording, "" when none
  };
  const std::vector<Case> cases = {
      {"its own recording", proof, "verified"},
      {"one frame's input changed", tampered, "rejected"},
      {"a recording of another game", ReadFile(other.file), "rejected"},
      {"a recording of another version", otherVersion, "unverifiable"},
      {"no recording", "", ""},
  };
  std::map<int, const Case*> byId;
  int second = 10;
  for (const Case& c : cases) {
    // Each case its own record of the same score and name, saved a moment apart.
    const int id = PostRecord(*client, "2026-12-24T18:30:" + std::to_string(second++) + "+01:00", own.score,
                              own.name);
    ASSERT_GT(id, 0);
    byId[id] = &c;
    if (c.recording.empty()) continue;
    auto sent = Upload(*client, id, Gzip(c.recording));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 202) << c.what << ": " << sent->body;
  }
  for (const auto& [id, c] : byId) {
    if (!*c->state) {
      auto none = client->Get(std::string(kPath) + "/" + std::to_string(id) + "/recording", kKeyHeaders);
      EXPECT_EQ(none->status, 404) << c->what;
      continue;
    }
    const json status = Judged(*client, id);
    EXPECT_EQ(status["State"], c->state) << c->what << ": " << status.dump();
    if (std::string(c->state) != "verified") {
      EXPECT_FALSE(status.value("Reason", "").empty()) << c->what;
    }
  }
  const auto marks = BoardVerified(*client);
  for (const auto& [id, c] : byId) EXPECT_EQ(marks.at(id), std::string(c->state) == "verified") << c->what;
  // A second recording for a record is not judged again.
  const int verifiedId = byId.begin()->first;
  auto again = Upload(*client, verifiedId, Gzip(tampered));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(Judged(*client, verifiedId)["State"], "verified");
}

TEST_P(Verification, AFakeTopScoreIsListedUnverifiedAndNotAtAllOnAVerifiedBoard) {
  const Proof& own = ProofOf(5);
  ASSERT_FALSE(own.file.empty()) << kNoProof;
  auto service = Start({"--verifiers", "0"});
  auto client = ClientFor(*service);
  const int fake = PostRecord(*client, "2026-12-24T18:30:05+01:00", 2147483647, "top");
  const int real = PostRecord(*client, "2026-12-24T18:31:05+01:00", own.score, own.name);
  ASSERT_EQ(Upload(*client, real, Gzip(ReadFile(own.file)))->status, 202);
  // A verifier of its own on the same database takes the queue (on one PostgreSQL it could be on
  // another machine).
  auto verifier = Start({"--verify-with", BR_GAME_EXE}, "verifier.log");
  EXPECT_EQ(Judged(*client, real)["State"], "verified");
  // On the first service's board too, read in from the database within a second or so.
  json all;
  for (int i = 0; i < 100 && !(all.size() == 2 && all[1]["Verified"] == true); ++i) {
    std::this_thread::sleep_for(100ms);
    all = json::parse(client->Get(kPath, kKeyHeaders)->body);
  }
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["Id"], fake);
  EXPECT_EQ(all[0]["Verified"], false);
  EXPECT_EQ(all[1]["Verified"], true);

  auto verifiedOnly = Start({"--verified-only", "--verifiers", "0"}, "verified-only.log");
  auto listed = ClientFor(*verifiedOnly)->Get(kPath, kKeyHeaders);
  const json only = json::parse(listed->body);
  ASSERT_EQ(only.size(), 1u) << listed->body;
  EXPECT_EQ(only[0]["Id"], real);
}

TEST_P(Verification, UploadsAreCheckedAndTheQueueIsBoundedPerAddress) {
  const Proof& own = ProofOf(5);
  ASSERT_FALSE(own.file.empty()) << kNoProof;
  auto service = Start({"--verifiers", "0", "--recordings-per-address", "1"});
  auto client = ClientFor(*service);
  const int first = PostRecord(*client, "2026-12-24T18:30:05+01:00", 10, "a");
  const int second = PostRecord(*client, "2026-12-24T18:30:06+01:00", 20, "b");
  const std::string proof = Gzip(ReadFile(own.file));
  // A zip bomb: 70 MiB of nothing, behind the recording's own start, some 70 KB packed.
  const std::string bomb = Gzip("BRICKREC" + std::string(70u << 20, '\0'));
  struct Case {
    const char* what;
    int id;
    std::string body;
    const char* encoding;
    const char* type;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"not a recording", first, Gzip("hello"), "gzip", "application/octet-stream", 400},
           {"not gzip as it says", first, "BRICKREC....", "gzip", "application/octet-stream", 400},
           {"larger than any recording unpacked", first, bomb, "gzip", "application/octet-stream", 413},
           {"of another type", first, proof, "gzip", "application/json", 415},
           {"in another coding", first, proof, "br", "application/octet-stream", 415},
           {"for no record", 99999, proof, "gzip", "application/octet-stream", 404},
           {"taken", first, proof, "gzip", "application/octet-stream", 202},
           {"taken again: still waiting", first, proof, "gzip", "application/octet-stream", 202},
           {"past the address's share of the queue", second, proof, "gzip", "application/octet-stream", 429},
       }) {
    http::Headers headers = kKeyHeaders;
    headers.emplace("Content-Encoding", c.encoding);
    auto answer = client->Post(std::string(kPath) + "/" + std::to_string(c.id) + "/recording", headers, c.body, c.type);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    if (c.status == 429) {
      EXPECT_FALSE(answer->get_header_value("Retry-After").empty());
    }
  }
  auto noKey = client->Post(std::string(kPath) + "/" + std::to_string(first) + "/recording", {}, proof,
                            "application/octet-stream");
  EXPECT_EQ(noKey->status, 401);
}

// Sends a head announcing `length` bytes and then bytes until the service answers; the answer.
std::string Flood(int port, const std::string& head, size_t most) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string chunk(1 << 16, 'x');
  std::string answer;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  for (size_t sent = 0; sent < most;) {
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) answer.append(buffer, static_cast<size_t>(got));
    if (got == 0 || answer.find("\r\n\r\n") != std::string::npos) break;
    const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) break;
    if (n < 0) std::this_thread::sleep_for(1ms);
    if (n > 0) sent += static_cast<size_t>(n);
  }
  fcntl(fd, F_SETFL, 0);
  char buffer[4096];
  ssize_t got;
  while (answer.find("\r\n\r\n") == std::string::npos && (got = recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<size_t>(got));
  close(fd);
  return answer;
}

TEST_P(Verification, HostileRecordingsCostOneChildAndOneLineEachAndHoldUpNothing) {
  // A stand-in for the game that does what the recording says: no recording should make the real
  // one do any of this, but a fault in it could, and this is what it would cost.
  const std::string game = dir_.File("hostile-game");
  WriteFile(game,
            "#!/bin/sh\n"
            "read -r line < \"$2\"\n"
            "case \"$line\" in\n"
            "  *CRASH*) kill -SEGV $$ ;;\n"
            "  *SPIN*) while :; do :; done ;;\n"
            "  *SLEEP*) exec /bin/sleep 1000 ;;\n"
            "  *FLOOD*) while :; do echo floodfloodfloodfloodfloodfloodflood; done ;;\n"
            "  *NET*) exec /bin/bash -c 'exec 3<>/dev/tcp/127.0.0.1/1' ;;\n"
            "  *WRITE*) echo x > /tmp/brick-rescue-verify-escaped && exit 0; exit 9 ;;\n"
                "esac\n");
  chmod(game.c_str(), 0755);
  auto service = Start({"--verify-with", game, "--verifiers", "3", "--verify-cpu-seconds", "1",
                        "--recordings-per-address", "10"});
  auto client = ClientFor(*service);
  struct Case {
    const char* body;
    const char* reason;
  };
  const std::vector<Case> cases = {{"BRICKREC CRASH\n", "crashed (signal 11"},
                                   {"BRICKREC SPIN\n", "more than 1 CPU seconds"},
                                   {"BRICKREC SLEEP\n", "deadline"},
                                   {"BRICKREC FLOOD\n", "wrote more than"},
                                   {"BRICKREC NET\n", "exit status"},
                                   {"BRICKREC WRITE\n", "exit status 9"}};
  std::map<int, const Case*> byId;
  for (const Case& c : cases) {
    const int id = PostRecord(*client, "2026-12-24T18:30:0" + std::to_string(byId.size()) + "+01:00", 1, "h");
    byId[id] = &c;
    ASSERT_EQ(Upload(*client, id, c.body, "")->status, 202);
  }
  // Meanwhile: a body announced as 1 GB is refused before it is read, one sent in chunks at the
  // cap, and every other request is answered.
  const std::string recordingPath = std::string(kPath) + "/" + std::to_string(byId.begin()->first) + "/recording";
  const std::string head = "POST " + recordingPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + kKey +
                           "\r\nContent-Type: application/octet-stream\r\n";
  EXPECT_EQ(Flood(service->port(), head + "Content-Length: 1073741824\r\n\r\n", 1u << 30).substr(0, 12),
            "HTTP/1.1 413");
  std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  EXPECT_EQ(Flood(service->port(), chunked + "40000000\r\n", 1u << 30).substr(0, 12), "HTTP/1.1 413");
  for (int i = 0; i < 20; ++i) {
    auto board = client->Get(kPath, kKeyHeaders);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
    std::this_thread::sleep_for(50ms);
  }
  for (const auto& [id, c] : byId) {
    const json status = Judged(*client, id);
    EXPECT_EQ(status["State"], "rejected") << c->body << status.dump();
    EXPECT_NE(status.value("Reason", "").find(c->reason), std::string::npos) << c->body << status.dump();
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/brick-rescue-verify-escaped"));
  EXPECT_EQ(client->Get("/healthz")->status, 200);
  // Each ends in one line of the log.
  const std::string log = service->Log();
  for (const auto& [id, c] : byId) {
    const std::string line = ": record " + std::to_string(id) + " rejected";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
  }
}

BR_INSTANTIATE_BACKENDS(Verification);

// A database made before records were verified is used as it is: its records gain the mark, unset.
TEST(VerificationSchema, AnOlderSqliteDatabaseIsMigratedInPlace) {
  TempDir dir;
  const std::string path = dir.File("old.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE leaderboard_scores (id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND "
                           "2147483647), score_date TEXT NOT NULL, score_instant INTEGER NOT NULL, score INTEGER NOT "
                           "NULL, score_name TEXT NOT NULL, stored_at TEXT NOT NULL DEFAULT '');"
                           "INSERT INTO leaderboard_scores (score_date, score_instant, score, score_name) "
                           "VALUES ('2026-12-24T18:30:05+01:00', 17829954050000000, 700, 'old');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", "sqlite:" + path, "--api-keys", WriteKeys(dir),
                          "--verifiers", "0"},
                         dir.File("service.log"));
  ASSERT_TRUE(service.running()) << service.Log();
  http::Client client("127.0.0.1", service.port());
  auto board = client.Get(kPath, kKeyHeaders);
  ASSERT_TRUE(board);
  const json rows = json::parse(board->body);
  ASSERT_EQ(rows.size(), 1u) << board->body;
  EXPECT_EQ(rows[0]["ScoreName"], "old");
  EXPECT_EQ(rows[0]["Verified"], false);
}

}  // namespace
}  // namespace leaderboard::test
