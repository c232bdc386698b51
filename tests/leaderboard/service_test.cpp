// The leaderboard client in the single-player scene against the real service on 127.0.0.1: the
// board's order, empty names, the outbox after the service comes back, a record stored once, and
// the key kept out of everything the game writes.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <fstream>
#include <sstream>

#include "leaderboard/board_fixture.h"
#include "leaderboard/service_process.h"
#include "leaderboard/wire.h"
#include "support/test_dir.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

class ServiceBoardTest : public BoardTest {
 protected:
  void SetUp() override {
    dir_ = FreshTestDir("br-lb");
    service = std::make_unique<ServiceProcess>(dir_.string(), kTestKey);
    ASSERT_FALSE(service->Origin().empty()) << "the service did not start";
  }
  void TearDown() override {
    BoardTest::TearDown();
    service.reset();
    fs::remove_all(dir_);
  }
  /// A saved high score, whatever the stored best is.
  void SaveAny(int score, const std::string& name) {
    Prefs::SetInt("HS", 0);
    SaveName(score, name);
  }
  /// What the service holds, read straight from it with the right key.
  /// What the service holds, read straight from it with the right key (asked again while it says
  /// it is busy).
  std::vector<LeaderboardScore> Stored() {
    HttpClient::Shared().SetDefaultHeader("X-API-Key", kTestKey);
    std::optional<std::vector<LeaderboardScore>> list;
    int status = 0;
    auto fetch = [&]() -> Task<bool> {
      HttpRequest rq;
      rq.url = service->Origin() + "/api/LeaderboardScores";
      HttpSend sending = HttpClient::Shared().Send(std::move(rq));
      HttpResponse r = co_await sending;
      status = r.status;
      if (r.status == 200) list = ReadRecordsJson(r.body);
      co_return true;
    };
    for (int attempt = 0; attempt < 40 && status != 200; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      Task<bool> t = fetch();
      EXPECT_TRUE(RunUntil([&] { return t.IsDone(); }));
    }
    return list.value_or(std::vector<LeaderboardScore>{});
  }

  fs::path dir_;
  std::unique_ptr<ServiceProcess> service;
};

TEST_F(ServiceBoardTest, TheBoardListsTheServicesRecordsBestFirstInItsOrder) {
  StartAndSettle(service->Origin());
  EXPECT_TRUE(api().Subscribed());
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(Rows().empty());  // an empty array

  SaveAny(500, "first");
  Settle();
  SaveAny(900, "best");
  Settle();
  SaveAny(500, "second");
  Settle();
  SaveAny(20, "");
  Settle();
  EXPECT_EQ(Rows(), (RowList{{"best", "900"}, {"first", "500"}, {"second", "500"}, {"", "20"}}));
  std::vector<LeaderboardScore> stored = Stored();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[3].ScoreName, "");
  for (auto& e : LocalRecords::Shared().Entries()) EXPECT_EQ(St(e.state), St(LocalRecords::State::Posted));

  // A new scene reads the same board at its start-up.
  scene.reset();
  StartAndSettle(service->Origin());
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(ServiceBoardTest, ARecordSavedWhileTheServiceIsDownIsPostedOnceItIsBack) {
  StartAndSettle(service->Origin());
  int port = service->Port();
  service->Stop();
  PortHold hold(port);
  ASSERT_TRUE(hold.Held());
  SaveAny(3000, "patient");
  Settle();
  EXPECT_EQ(StateOf("patient"), St(LocalRecords::State::Pending));
  EXPECT_TRUE(scene->LogContains("Leaderboard: a score could not be posted"));
  api().OpenBoard();
  Settle();
  EXPECT_EQ(Status(), "offline");
  EXPECT_EQ(Rows(), (RowList{{"patient", "3000"}}));

  hold.Release();
  service = std::make_unique<ServiceProcess>(dir_.string(), kTestKey, port);
  ASSERT_FALSE(service->Origin().empty());
  api().OpenBoard();
  Settle();
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(StateOf("patient"), St(LocalRecords::State::Posted));
  EXPECT_EQ(Rows(), (RowList{{"patient", "3000"}}));

  // An answer lost on the way: the record goes out again, and the service stores it once.
  LocalRecords::Entry* e = LocalRecords::Shared().Find(LocalRecords::Shared().Entries()[0].record);
  e->state = LocalRecords::State::Pending;
  api().OpenBoard();
  Settle();
  EXPECT_EQ(StateOf("patient"), St(LocalRecords::State::Posted));
  EXPECT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ServiceBoardTest, RecordsSavedWithAWrongKeyWaitForTheRightOne) {
  Start(service->Origin(), "Zz3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z");
  Settle();
  EXPECT_EQ(Status(), "offline");  // a 401 with an error object is no list of records
  EXPECT_FALSE(api().Subscribed());
  SaveAny(10, "kept");
  Settle();
  EXPECT_EQ(Rows(), (RowList{{"kept", "10"}}));
  EXPECT_EQ(StateOf("kept"), St(LocalRecords::State::Pending));
  EXPECT_TRUE(Stored().empty());

  // The same device with the key set right: the start-up refresh works and the outbox goes out.
  std::string records = scene->TempDir() + "/data/" + LocalRecords::kFileName;
  std::ifstream in(records);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Settle();
  scene.reset();
  SetConfigValue("leaderboard.apiKey", kTestKey);
  scene = std::make_unique<TestScene>();
  std::ofstream(scene->TempDir() + "/data/" + LocalRecords::kFileName) << text;
  scene->Load("GameScene");
  scene->Frames(1);
  Settle();
  EXPECT_TRUE(api().Subscribed());
  EXPECT_EQ(StateOf("kept"), St(LocalRecords::State::Posted));
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Rows(), (RowList{{"kept", "10"}}));
}

// An outbox of 30 records and a service that lets this address make 4 requests a second: the
// answers 429 hold the records back, never refuse them, and every one ends up posted once.
TEST_F(ServiceBoardTest, AnOutboxTheServiceRateLimitsEndsWithEveryRecordPostedOnce) {
  service = std::make_unique<ServiceProcess>(dir_.string(), kTestKey, 0,
                                             std::vector<std::string>{"--address-rate", "4"});
  ASSERT_FALSE(service->Origin().empty());
  constexpr int kRecords = 30;
  nlohmann::json records = nlohmann::json::array();
  for (int i = 0; i < kRecords; ++i) {
    char date[40];
    std::snprintf(date, sizeof date, "2026-12-24T18:%02d:%02d+01:00", i / 60, i % 60);
    records.push_back({{"ScoreDate", date}, {"Score", 100 + i}, {"ScoreName", "r" + std::to_string(i)},
                       {"state", "pending"}});
  }
  SetConfigValue("leaderboard.baseUrl", service->Origin());
  SetConfigValue("leaderboard.apiKey", kTestKey);
  SetConfigValue("leaderboard.caFile", "");
  scene = std::make_unique<TestScene>();
  std::ofstream(scene->TempDir() + "/data/" + LocalRecords::kFileName) << nlohmann::json{{"records", records}}.dump();
  scene->Load("GameScene");
  scene->Frames(1);
  const auto posted = [] {
    int n = 0;
    for (auto& e : LocalRecords::Shared().Entries()) n += e.state == LocalRecords::State::Posted;
    return n;
  };
  ASSERT_TRUE(RunUntil([&] { return posted() == kRecords; }, 120)) << posted() << " posted";
  for (auto& e : LocalRecords::Shared().Entries()) EXPECT_EQ(St(e.state), St(LocalRecords::State::Posted));
  EXPECT_TRUE(scene->LogContains("could not take a score (status 429)")) << "the limit was never reached";
  // The board ends with the service's list, not "offline".
  ASSERT_TRUE(RunUntil([&] { return LeaderboardApi::Running() == 0 && Rows().size() == kRecords; }, 60));
  EXPECT_NE(Status(), "offline");
  Settle();
  std::vector<LeaderboardScore> stored = Stored();
  std::set<std::string> names;
  for (auto& r : stored) EXPECT_TRUE(names.insert(r.ScoreName).second) << "stored twice: " << r.ScoreName;
  EXPECT_EQ(stored.size(), static_cast<size_t>(kRecords));
}

// The game itself, run as a player runs it, with the key in the environment: nothing it prints or
// writes holds the key, also when it fails.
TEST_F(ServiceBoardTest, TheKeyAppearsInNoOutputOrFileOfTheGame) {
  fs::path data = dir_ / "data";
  fs::create_directories(data);
  std::ofstream(data / "config.json") << R"({"leaderboard": {"baseUrl": ")" << service->Origin() << R"("}})";
  auto run = [&](const std::string& args) {
    std::string cmd = "BRICK_RESCUE_LEADERBOARD_API_KEY=" + std::string(kTestKey) + " '" BR_GAME_BINARY "' " + args +
                      " --data-dir '" + data.string() + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    int code = std::system(cmd.c_str());
    std::ifstream in(dir_ / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return std::make_pair(code, ss.str());
  };
  auto [ok, out] = run("--headless --scene GameScene --frames 240 --autoplay --report");
  EXPECT_EQ(ok, 0) << out;
  EXPECT_NE(out.find("\"frames\":240"), std::string::npos) << out;
  EXPECT_EQ(out.find(kTestKey), std::string::npos) << out;
  auto [bad, err] = run("--headless --scene NoSuchScene --frames 5");
  EXPECT_NE(bad, 0);
  EXPECT_EQ(err.find(kTestKey), std::string::npos) << err;
  // A configuration file broken right after the key: the message names the place, not the text.
  std::ofstream(dir_ / "broken.json") << R"({"leaderboard": {"apiKey": ")" << kTestKey << R"(" "baseUrl": 1}})";
  auto [broken, said] = run("--headless --frames 5 --config '" + (dir_ / "broken.json").string() + "'");
  EXPECT_NE(broken, 0);
  EXPECT_NE(said.find("broken.json"), std::string::npos) << said;
  EXPECT_EQ(said.find(kTestKey), std::string::npos) << said;
  EXPECT_EQ(FilesHolding(data, kTestKey), std::vector<std::string>{});
}

}  // namespace
}  // namespace br::test
