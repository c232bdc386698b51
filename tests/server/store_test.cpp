// The leaderboard's records and stores: what a posted body must be, how records are ordered, and
// the same store rules on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <future>
#include <latch>
#include <set>
#include <thread>

#include "api_keys.h"
#include "backend_test.h"
#include "options.h"
#include "rate_limiter.h"
#include "score_record.h"
#include "score_store.h"

namespace leaderboard::test {
namespace {

TEST(ScoreRecord, BodiesOfEveryKindAreReadOrRefusedWithTheirReason) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  };
  const std::string date = R"("ScoreDate":"2026-12-24T18:30:05.25+01:00")";
  const std::vector<Case> cases = {
      {R"({"Id":0,)" + date + R"(,"Score":500,"ScoreName":"Ann"})", ""},
      {"{" + date + R"(,"Score":-3,"ScoreName":"","Extra":[1,2]})", ""},
      {"{" + date + R"(,"Score":2147483647,"ScoreName":"Zoë \"Z\" O'Neil; DROP TABLE x;--"})", ""},
      {"{" + date +
           R"(,"Score":-2147483648,"ScoreName":"猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫猫"})",
       ""},
      {"", "body is not JSON"},
      {"{\"Score\":", "body is not JSON"},
      {"not json at all", "body is not JSON"},
      {"[1,2]", "body is not a JSON object"},
      {"null", "body is not a JSON object"},
      {"\"text\"", "body is not a JSON object"},
      {R"({"Id":"x",)" + date + R"(,"Score":1,"ScoreName":"a"})", "Id is not an integer"},
      {R"({"Score":1,"ScoreName":"a"})", "ScoreDate is missing"},
      {R"({"ScoreDate":5,"Score":1,"ScoreName":"a"})", "ScoreDate is not a string"},
      {R"({"ScoreDate":"2026-12-24T18:30:05","Score":1,"ScoreName":"a"})",
       "ScoreDate is not an ISO 8601 date and time with an offset"},
      {R"({"ScoreDate":"yesterday","Score":1,"ScoreName":"a"})",
       "ScoreDate is not an ISO 8601 date and time with an offset"},
      {"{" + date + R"(,"ScoreName":"a"})", "Score is missing"},
      {"{" + date + R"(,"Score":"500","ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":2147483648,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":-2147483649,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":1.5,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":1e3,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":99999999999999999999999,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":null,"ScoreName":"a"})", "Score is not a 32-bit integer"},
      {"{" + date + R"(,"Score":1})", "ScoreName is missing"},
      {"{" + date + R"(,"Score":1,"ScoreName":7})", "ScoreName is not a string"},
      {"{" + date + R"(,"Score":1,"ScoreName":null})", "ScoreName is not a string"},
      {"{" + date + R"(,"Score":1,"ScoreName":"abcdefghijklmnopqrstuvwxyz0123456"})",
       "ScoreName is longer than 32 characters"},
      {"{" + date + R"(,"Score":1,"ScoreName":"tab\there"})", "ScoreName contains a control character"},
      {"{" + date + R"(,"Score":1,"ScoreName":"nul\u0000"})", "ScoreName contains a control character"},
      {"{" + date + R"(,"Score":1,"ScoreName":"c1\u0085"})", "ScoreName contains a control character"},
      {"{" + date + ",\"Score\":1,\"ScoreName\":\"bad\xff\"}", "body is not valid UTF-8"},
      {"{" + date + ",\"Score\":1,\"ScoreName\":\"overlong\xc0\xaf\"}", "body is not valid UTF-8"},
      {"{" + date + ",\"Score\":1,\"ScoreName\":\"surrogate\xed\xa0\x80\"}", "body is not valid UTF-8"},
      {"{" + date + R"(,"Score":1,"ScoreName":"lone \ud800"})", "body is not JSON"},
  };
  for (const Case& c : cases) {
    const ParsedRecord parsed = ParseRecordBody(c.body);
    EXPECT_EQ(parsed.error, c.error) << c.body;
    EXPECT_EQ(parsed.record.has_value(), c.error.empty()) << c.body;
  }
}

TEST(ScoreRecord, DatesNeedAnOffsetAndOrderByTheirMoment) {
  const auto at = [](const char* text) { return ParseScoreDate(text); };
  ASSERT_TRUE(at("1970-01-01T00:00:00Z"));
  EXPECT_EQ(*at("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(*at("1970-01-01T01:00:00+01:00"), 0);
  EXPECT_EQ(*at("1969-12-31T23:30:00-00:30"), 0);
  EXPECT_EQ(*at("1970-01-01T00:00:00.0000001Z"), 1);
  EXPECT_EQ(*at("1970-01-01T00:00:01.5Z"), 15000000);
  EXPECT_EQ(*at("2000-03-01T00:00:00Z") - *at("2000-02-28T00:00:00Z"), 2LL * 86400 * 10000000) << "2000 is leap";
  EXPECT_LT(*at("2026-01-01T10:00:00+02:00"), *at("2026-01-01T09:00:00Z"));
  EXPECT_TRUE(at("2024-02-29T12:00:00+14:00"));
  EXPECT_TRUE(at("0001-01-01T00:00:00Z"));
  EXPECT_TRUE(at("9999-12-31T23:59:59.999999999-12:00"));
  for (const char* bad : {"2026-12-24T18:30:05",
                          "2026-12-24 18:30:05Z",
                          "2026-12-24T18:30Z",
                          "2026-13-01T00:00:00Z",
                          "2026-02-29T00:00:00Z",
                          "1900-02-29T00:00:00Z",
                          "2026-04-31T00:00:00Z",
                          "2026-12-24T24:00:00Z",
                          "2026-12-24T18:60:00Z",
                          "2026-12-24T18:30:60Z",
                          "2026-12-24T18:30:05.Z",
                          "2026-12-24T18:30:05+0100",
                          "2026-12-24T18:30:05+01",
                          "2026-12-24T18:30:05+24:00",
                          "2026-12-24T18:30:05Z ",
                          "0000-01-01T00:00:00Z",
                          "2026-12-24T18:30:05.1234567890Z",
                          "+2026-12-24T18:30:05Z",
                          "2026-12-24t18:30:05z",
                          ""}) {
    EXPECT_FALSE(at(bad)) << bad;
  }
}

TEST(ScoreRecord, JsonKeepsTheMemberOrderAndEscapes) {
  ScoreRecord record{7, "2026-12-24T18:30:05+01:00", 0, -12, "Zoë \"Z\"\\"};
  EXPECT_EQ(RecordJson(record),
            R"({"Id":7,"ScoreDate":"2026-12-24T18:30:05+01:00","Score":-12,"ScoreName":"Zoë \"Z\"\\","Verified":false})");
  EXPECT_EQ(RecordsJson({}), "[]");
  EXPECT_EQ(ErrorJson("a \"b\""), R"({"error":"a \"b\""})");
}

TEST(ApiKeys, SeveralKeysMatchAndABadLineIsNamedWithoutItsValue) {
  TempDir dir;
  WriteFile(dir.File("keys"), std::string("# rotation: old and new\n\n  ") + kKey + "  \r\n" + kSecondKey + "\n");
  const ApiKeys keys = ApiKeys::Load(dir.File("keys"));
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.Match(kKey), 0u);
  EXPECT_EQ(keys.Match(kSecondKey), 1u);
  EXPECT_FALSE(keys.Match("Test0key0for0the0leaderboard0003"));
  EXPECT_FALSE(keys.Match(std::string(kKey).substr(0, 31)));
  EXPECT_FALSE(keys.Match(""));

  WriteFile(dir.File("bad"), std::string(kKey) + "\nshort-and-secret\n");
  try {
    ApiKeys::Load(dir.File("bad"));
    FAIL() << "a malformed key was taken";
  } catch (const ApiKeysError& e) {
    EXPECT_EQ(std::string(e.what()), dir.File("bad") + ":2: an API key must be 32 letters or digits");
  }
  WriteFile(dir.File("empty"), "# nothing yet\n");
  EXPECT_THROW(ApiKeys::Load(dir.File("empty")), ApiKeysError);
  EXPECT_THROW(ApiKeys::Load(dir.File("missing")), ApiKeysError);
}

TEST(RateLimiter, AllowsABurstThenTheRateAndKeepsClientsApart) {
  RateLimiter limiter(2);  // 2 a second, bursts of 4
  const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int retry = 0;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.Allow("a", t0, retry)) << i;
  EXPECT_FALSE(limiter.Allow("a", t0, retry));
  EXPECT_EQ(retry, 1);
  EXPECT_TRUE(limiter.Allow("b", t0, retry)) << "another client has its own bucket";
  EXPECT_TRUE(limiter.Allow("a", t0 + std::chrono::milliseconds(500), retry)) << "one token back after 0.5 s";
  EXPECT_FALSE(limiter.Allow("a", t0 + std::chrono::milliseconds(500), retry));
  RateLimiter off(0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.Allow("a", t0, retry));
}

TEST(Options, CommandLinesAreReadOrRefused) {
  const auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "brick-rescue-leaderboard");
    return ParseOptions(static_cast<int>(args.size()), args.data());
  };
  auto ok = parse({"--listen", "[::1]:0", "--database=sqlite:/tmp/x.db", "--api-keys", "k", "--max-records", "5"});
  ASSERT_TRUE(ok.options) << ok.error;
  EXPECT_EQ(ok.options->host, "::1");
  EXPECT_EQ(ok.options->port, 0);
  EXPECT_EQ(ok.options->maxRecords, 5);
  ok = parse({"--listen", "0.0.0.0:8443", "--database", "postgresql://u@h/db", "--api-keys", "k", "--cert", "c",
              "--key", "k"});
  EXPECT_TRUE(ok.options) << ok.error;

  const std::vector<std::pair<std::vector<const char*>, std::string>> refused = {
      {{}, "--listen is required"},
      {{"--listen", "127.0.0.1:1", "--api-keys", "k"}, "--database is required"},
      {{"--listen", "127.0.0.1:1", "--database", "sqlite:x"}, "--api-keys is required"},
      {{"--listen", "127.0.0.1"}, "--listen wants HOST:PORT, got 127.0.0.1"},
      {{"--listen", "127.0.0.1:70000"}, "--listen wants HOST:PORT, got 127.0.0.1:70000"},
      {{"--listen", "::1:80"}, "--listen wants HOST:PORT, got ::1:80"},
      {{"--listen"}, "--listen needs a value"},
      {{"--port", "1"}, "unknown option --port"},
      {{"--database", "mysql://x"}, "--database wants sqlite:PATH or postgresql://..."},
      {{"--database", "sqlite:"}, "--database wants sqlite:PATH or postgresql://..."},
      {{"--max-records", "0"}, "--max-records wants a number from 1 to 100000"},
      {{"--max-records", "12x"}, "--max-records wants a number from 1 to 100000"},
      {{"--listen", "127.0.0.1:1", "--database", "sqlite:x", "--api-keys", "k", "--cert", "c"},
       "--cert and --key go together"},
      {{"--listen", "0.0.0.0:80", "--database", "sqlite:x", "--api-keys", "k"},
       "plain HTTP only on a loopback address: give --cert and --key to listen on 0.0.0.0"},
      {{"--listen", "example.org:80", "--database", "sqlite:x", "--api-keys", "k"},
       "plain HTTP only on a loopback address: give --cert and --key to listen on example.org"},
  };
  for (const auto& [args, error] : refused) EXPECT_EQ(parse(args).error, error);
  EXPECT_TRUE(IsLoopbackHost("127.0.0.2"));
  EXPECT_TRUE(IsLoopbackHost("::1"));
  EXPECT_TRUE(IsLoopbackHost("localhost"));
  EXPECT_FALSE(IsLoopbackHost("192.168.1.2"));
}

TEST(ScoreStoreOpen, PasswordsNeverAppearInMessages) {
  EXPECT_EQ(RedactDatabase("postgresql://board:s3cret@db.example:5432/scores?sslmode=require"),
            "postgresql://board:***@db.example:5432/scores?sslmode=require");
  EXPECT_EQ(RedactDatabase("postgresql://db/scores?user=b&password=s3cret&x=1"),
            "postgresql://db/scores?user=b&password=***&x=1");
  EXPECT_EQ(RedactDatabase("postgres://board@db"), "postgres://board@db");
  EXPECT_EQ(RedactDatabase("sqlite:/var/lib/x.db"), "sqlite:/var/lib/x.db");
  try {
    OpenScoreStore("postgresql://board:s3cret@127.0.0.1:1/scores?connect_timeout=2");
    FAIL() << "opened a database nobody serves";
  } catch (const StoreOpenError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("cannot open database postgresql://board:***@127.0.0.1:1/scores", 0), 0u) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
  TempDir dir;
  try {
    OpenScoreStore("sqlite:" + dir.File("no/such/folder/scores.db"));
    FAIL();
  } catch (const StoreOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open database sqlite:" + dir.File("no/such/folder/scores.db")),
              std::string::npos);
  }
  WriteFile(dir.File("junk.db"), std::string(4096, 'j'));
  EXPECT_THROW(OpenScoreStore("sqlite:" + dir.File("junk.db")), StoreOpenError) << "not a database";
}

// The same rules on both back ends.
class Store : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    store_ = OpenScoreStore(database_);
  }

  static ScoreRecord Record(const std::string& date, int32_t score, const std::string& name) {
    ScoreRecord record;
    record.scoreDate = date;
    record.scoreInstant = *ParseScoreDate(date);
    record.score = score;
    record.scoreName = name;
    return record;
  }

  std::unique_ptr<ScoreStore> store_;
};

TEST_P(Store, BestComesFirstThenTheEarlierMomentThenTheFirstStored) {
  EXPECT_TRUE(store_->Best(100).empty());
  const auto a = store_->Add(Record("2026-01-01T09:00:00Z", 500, "late")).record;
  const auto b = store_->Add(Record("2026-01-01T12:00:00Z", 900, "best")).record;
  const auto c = store_->Add(Record("2026-01-01T10:00:00+02:00", 500, "earlier by its offset")).record;
  const auto d = store_->Add(Record("2026-01-01T09:00:00+00:00", 500, "same moment, stored later")).record;
  const auto e = store_->Add(Record("2026-01-01T09:00:00Z", -5, "negative")).record;
  std::vector<int32_t> ids;
  for (const ScoreRecord& r : store_->Best(100)) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{b.id, c.id, a.id, d.id, e.id}));
  EXPECT_EQ(store_->Best(2).size(), 2u);
  EXPECT_EQ(store_->Best(2)[1].id, c.id);
  EXPECT_TRUE(store_->Healthy());
}

TEST_P(Store, TheSameRecordIsStoredOnceAndAnyDifferenceIsANewOne) {
  const auto first = store_->Add(Record("2026-12-24T18:30:05.25+01:00", 500, "Ann"));
  EXPECT_TRUE(first.created);
  EXPECT_GT(first.record.id, 0);
  const auto again = store_->Add(Record("2026-12-24T18:30:05.25+01:00", 500, "Ann"));
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.record.id, first.record.id);
  EXPECT_TRUE(store_->Add(Record("2026-12-24T18:30:05.25+01:00", 501, "Ann")).created);
  EXPECT_TRUE(store_->Add(Record("2026-12-24T18:30:05.25+01:00", 500, "ann")).created);
  EXPECT_TRUE(store_->Add(Record("2026-12-24T17:30:05.25Z", 500, "Ann")).created) << "another text, another record";
  EXPECT_EQ(store_->Best(100).size(), 4u);
}

TEST_P(Store, NamesComeBackByteForByte) {
  const std::vector<std::string> names = {
      "", "O'Neil", "\"quoted\"", "Robert'); DROP TABLE leaderboard_scores;--", "%_\\ like", "Zoë 猫 🐈", "$1 ?1 :name"};
  std::set<int32_t> ids;
  for (size_t i = 0; i < names.size(); ++i) {
    const auto added = store_->Add(Record("2026-12-24T18:30:05Z", static_cast<int32_t>(i), names[i]));
    ids.insert(added.record.id);
    const auto found = store_->Find(added.record.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scoreName, names[i]);
    EXPECT_EQ(found->scoreDate, "2026-12-24T18:30:05Z");
  }
  EXPECT_EQ(ids.size(), names.size());
  EXPECT_EQ(store_->Best(100).size(), names.size()) << "the table is still there";
  EXPECT_FALSE(store_->Find(999999));
}

TEST_P(Store, ThreadsAddingAtOnceStoreEachRecordOnce) {
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  std::vector<std::vector<int32_t>> seen(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Every thread also posts the records of its neighbour: half of all adds are repeats.
        const int owner = (i % 2 == 0) ? t : (t + 1) % kThreads;
        const auto added = store_->Add(Record("2026-12-24T18:30:05Z", owner * 1000 + i / 2, "p"));
        seen[t].push_back(added.record.id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto all = store_->Best(100000);
  std::set<int32_t> distinct;
  for (const auto& r : all) distinct.insert(r.id);
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach / 2));
  EXPECT_EQ(distinct.size(), all.size());
  for (const auto& ids : seen) {
    for (int32_t id : ids) EXPECT_TRUE(distinct.contains(id));
  }
}

TEST_P(Store, RecordsOutliveTheStore) {
  const auto added = store_->Add(Record("2026-12-24T18:30:05Z", 42, "kept")).record;
  store_.reset();
  store_ = OpenScoreStore(database_);
  const auto found = store_->Find(added.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->scoreName, "kept");
  EXPECT_FALSE(store_->Add(Record("2026-12-24T18:30:05Z", 42, "kept")).created);
}

BR_INSTANTIATE_BACKENDS(Store);

TEST(SqliteStore, AWriterThatHoldsTheFileMakesPostsUnavailableButReadsGoOn) {
  TempDir dir;
  auto store = OpenScoreStore("sqlite:" + dir.File("scores.sqlite"));
  ScoreRecord record{0, "2026-12-24T18:30:05Z", *ParseScoreDate("2026-12-24T18:30:05Z"), 1, "a"};
  store->Add(record);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("scores.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  record.score = 2;
  EXPECT_THROW(store->Add(record), StoreUnavailable);
  EXPECT_EQ(store->Best(10).size(), 1u) << "the write-ahead log lets readers go on";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store->Add(record).created);
}

TEST(PostgresStore, ADatabaseThatGoesAwayAnswersUnavailableAndIsUsedAgainWhenBack) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  PostgresDatabase database;
  auto store = OpenScoreStore(database.url());
  ScoreRecord record{0, "2026-12-24T18:30:05Z", *ParseScoreDate("2026-12-24T18:30:05Z"), 1, "a"};
  store->Add(record);
  database.Drop();
  EXPECT_THROW(store->Add(record), StoreUnavailable);
  EXPECT_THROW(store->Best(10), StoreUnavailable);
  EXPECT_FALSE(store->Healthy());
  database.Create();
  EXPECT_TRUE(store->Healthy());
  EXPECT_TRUE(store->Add(record).created) << "a new connection makes the schema again";
}

// A session of its own on a test database, as an operator's tool would open one.
class Session {
 public:
  explicit Session(const std::string& url) : connection_(PQconnectdb(url.c_str())) {}
  ~Session() { PQfinish(connection_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool Ok() const { return PQstatus(connection_) == CONNECTION_OK; }
  // Runs `sql`; its error, or "" when it ran.
  std::string Run(const char* sql) {
    PGresult* result = PQexec(connection_, sql);
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQerrorMessage(connection_);
  }

 private:
  PGconn* connection_;
};

TEST(PostgresStore, ABackupsLongReadHoldsUpNeitherAnotherInstanceNorTheBoard) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  using namespace std::chrono_literals;
  PostgresDatabase database;
  auto store = OpenScoreStore(database.url());
  store->Add({0, "2026-12-24T18:30:05Z", *ParseScoreDate("2026-12-24T18:30:05Z"), 1, "a"});
  // A backup reads every table in one transaction for as long as it runs.
  Session backup(database.url());
  ASSERT_TRUE(backup.Ok());
  for (const char* sql : {"BEGIN ISOLATION LEVEL REPEATABLE READ", "SELECT count(*) FROM leaderboard_scores",
                          "SELECT count(*) FROM leaderboard_recordings"})
    ASSERT_EQ(backup.Run(sql), "") << sql;
  // Meanwhile another instance starts on the database and reads the board, and connections are
  // opened for readers of this one's.
  auto other = std::async(std::launch::async, [&] { return OpenScoreStore(database.url())->Best(10).size(); });
  std::vector<std::future<size_t>> readers;
  for (int i = 0; i < 4; ++i) readers.push_back(std::async(std::launch::async, [&] { return store->Best(10).size(); }));
  // Long enough for any machine to open a store: a store that waits for the backup to end would
  // wait for good.
  const bool started = other.wait_for(60s) == std::future_status::ready;
  bool read = true;
  for (auto& reader : readers) read = read && reader.wait_for(started ? 60s : 0s) == std::future_status::ready;
  backup.Run("COMMIT");
  EXPECT_TRUE(started) << "another instance waited for the backup to end";
  EXPECT_TRUE(read) << "the board waited for the backup to end";
  EXPECT_EQ(other.get(), 1u);
  for (auto& reader : readers) EXPECT_EQ(reader.get(), 1u);
}

// Instances started together on an empty database all open it: one makes the schema, the others
// find it made, none fails on the objects another is making.
TEST(PostgresStore, InstancesStartingAtOnceOnAnEmptyDatabaseAllOpenIt) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  constexpr int kInstances = 8, kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    PostgresDatabase database;
    std::latch start(kInstances);
    std::vector<std::future<std::string>> opened;
    for (int i = 0; i < kInstances; ++i) {
      opened.push_back(std::async(std::launch::async, [&, i]() -> std::string {
        start.arrive_and_wait();
        try {
          auto store = OpenScoreStore(database.url());
          store->Add({0, "2026-12-24T18:30:05Z", *ParseScoreDate("2026-12-24T18:30:05Z"), i, "a"});
          return "";
        } catch (const std::exception& e) {
          return e.what();
        }
      }));
    }
    for (auto& instance : opened) EXPECT_EQ(instance.get(), "") << "round " << round;
    EXPECT_EQ(OpenScoreStore(database.url())->Best(100).size(), static_cast<size_t>(kInstances));
  }
}

// A database made before records were verified: its table gains what the service now keeps.
TEST(PostgresStore, AnOlderDatabaseIsMigratedInPlace) {
  if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
  PostgresDatabase database;
  {
    Session old(database.url());
    ASSERT_TRUE(old.Ok());
    ASSERT_EQ(old.Run("CREATE TABLE leaderboard_scores (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                      "score_date text NOT NULL, score_instant bigint NOT NULL, score integer NOT NULL, "
                      "score_name text NOT NULL, stored_at timestamptz NOT NULL DEFAULT now());"
                      "CREATE UNIQUE INDEX leaderboard_scores_identity ON leaderboard_scores "
                      "(score_date, score_name, score);"
                      "CREATE INDEX leaderboard_scores_rank ON leaderboard_scores (score DESC, score_instant, id);"
                      "INSERT INTO leaderboard_scores (score_date, score_instant, score, score_name) "
                      "VALUES ('2026-12-24T18:30:05+01:00', 17829954050000000, 700, 'old')"),
              "");
  }
  auto store = OpenScoreStore(database.url());
  const auto board = store->Best(10);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].scoreName, "old");
  EXPECT_FALSE(board[0].verified);
  EXPECT_TRUE(store->Best(10, /*verifiedOnly=*/true).empty());
  EXPECT_FALSE(store->ClaimRecording(std::chrono::seconds(60))) << "the queue is there, and empty";
}

}  // namespace
}  // namespace leaderboard::test
