// The leaderboard client in the single-player scene against a scripted peer on 127.0.0.1, for the
// answers a real service does not give: wrong statuses, junk and huge bodies, no answer at all.
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "leaderboard/board_fixture.h"
#include "leaderboard/test_peer.h"
#include "leaderboard/wire.h"
#include "engine/input/input_system.h"
#include "support/input_hooks.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the game scene against a peer whose handler computes an answer from each request, then
// checks what the peer received, what the board shows and the state each kept record ends in. A
// test points the client at the peer with Start, acts through OpenBoard or SaveName, and usually
// calls Settle before it reads results, because answers are taken in while frames run. Handlers
// that wait on an atomic flag hold a request open, so the state in between can be examined.
TestPeer::Handler Always(int status, std::string body) {
  return [=](const TestPeer::Request&) { return TestPeer::Answer{status, body}; };
}

// Answers every fetch with `list` and every post with `postStatus`.
TestPeer::Handler Board(std::string list, int postStatus = 201) {
  // Captured by value, because the handler runs after this function has returned and its
  // parameters are gone.
  return [=](const TestPeer::Request& r) {
    return r.method == "GET" ? TestPeer::Answer{200, list} : TestPeer::Answer{postStatus, "{}"};
  };
}

TEST_F(BoardTest, TheStartUpFetchCarriesTheDefaultHeadersAndFillsTheBoardBestFirst) {
  // Field names come in two spellings and one row has an extra field; all three rows must still be
  // read. The two rows with 500 points keep the order in which they were sent, below the 900.
  TestPeer peer(Board(R"([{"Id":1,"Score":500,"ScoreName":"first","Rank":3},
                         {"id":2,"score":900,"scoreName":"best"},
                         {"Id":3,"Score":500,"ScoreName":"second"}])"));
  Start(peer.Origin());
  EXPECT_FALSE(api().Subscribed());  // not before the refresh is over
  ASSERT_TRUE(RunUntil([&] { return api().Subscribed(); }));
  EXPECT_EQ(Rows(), (RowList{{"best", "900"}, {"first", "500"}, {"second", "500"}}));
  EXPECT_EQ(Status(), "");
  ASSERT_EQ(peer.Requests().size(), 1u);
  const TestPeer::Request r = peer.Requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/api/LeaderboardScores");
  EXPECT_EQ(r.Values("Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(r.Values("X-API-Key"), std::vector<std::string>{kTestKey});
  EXPECT_EQ(r.body, "");
}

// The service takes names of 32 characters (the game's own field 12): a long name is cut to fit
// its row, ending in an ellipsis, and never reaches its score, which is always shown whole (with
// the check mark of a verified score, the widest a score gets).
TEST_F(BoardTest, ALongNameIsCutToItsRowAndTheScoreIsShownWhole) {
  const std::string wide(32, 'W');
  const std::string mixed = "Maximilian-Alexander von Wolkenst";  // 33 bytes, the service's 32 and one
  TestPeer peer(Board(R"([{"Id":1,"Score":2147483647,"ScoreName":")" + wide + R"(","Verified":true},
                          {"Id":2,"Score":1200,"ScoreName":")" + mixed.substr(0, 32) + R"("},
                          {"Id":3,"Score":7,"ScoreName":"Ann"}])"));
  Start(peer.Origin());
  ASSERT_TRUE(RunUntil([&] { return api().Subscribed(); }));
  scene->Frames(2);
  SceneObject* rows = api().scoreParent.Get();
  ASSERT_EQ(rows->ChildCount(), 3);
  EXPECT_EQ(Rows(), (RowList{{wide, "\u2713 2147483647"}, {mixed.substr(0, 32), "1200"}, {"Ann", "7"}}));
  for (int i = 0; i < rows->ChildCount(); ++i) {
    SceneObject* row = rows->Child(i);
    Label* name = row->FindChild("HSName")->Get<Label>();
    Label* score = row->FindChild("HSScore")->Get<Label>();
    SCOPED_TRACE(name->text);
    const std::string shown = Ui::ShownText(*name);
    Rect nameRect = name->Get<UiRect>()->ReferenceRect();
    Rect scoreRect = score->Get<UiRect>()->ReferenceRect();
    Rect rowRect = row->Get<UiRect>()->ReferenceRect();
    float nameWidth = Ui::TextSize(shown, name->size, name->bold).x;
    float scoreWidth = Ui::TextSize(score->text, score->size, score->bold).x;
    // Both texts as drawn: the name from its rectangle's left, the score to its rectangle's right.
    float nameEnd = nameRect.min.x + nameWidth, scoreStart = scoreRect.max.x - scoreWidth;
    EXPECT_LT(nameEnd, scoreStart) << "the name runs into its score";
    EXPECT_LE(nameEnd, nameRect.max.x + 0.5f) << "the name runs out of its rectangle";
    EXPECT_GE(scoreStart, rowRect.min.x);
    EXPECT_LE(scoreRect.max.x, rowRect.max.x) << "the score runs out of its row";
    EXPECT_EQ(Ui::ShownText(*score), score->text) << "the score is cut";
    if (name->text == "Ann") {
      EXPECT_EQ(shown, "Ann") << "a name that fits is shown whole";
    } else {
      ASSERT_GE(shown.size(), 4u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026") << "a cut name ends in an ellipsis";
      EXPECT_EQ(name->text.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << "the cut keeps the name's start";
      EXPECT_GT(nameWidth, 0.6f * (scoreStart - nameRect.min.x)) << "the name was cut further than it needs";
    }
  }
}

TEST_F(BoardTest, AFetchThatDoesNotGiveAListLeavesThisDevicesRecordsAndSaysOffline) {
  std::string huge = "[";
  while (huge.size() <= kMaxBoardBytes) huge += R"({"Id":1,"ScoreDate":"2026-12-24T12:00:00Z","Score":5,"ScoreName":"x"},)";
  huge += R"({"Score":5}])";
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool offline;
    RowList rows;
  };
  for (const Case& c : {
           Case{"an empty list", 200, "[]", false, {}},
           Case{"null", 200, "null", false, {}},
           Case{"an error object with 500", 500, R"({"error":"database down"})", true, {{"kept", "10"}}},
           Case{"junk", 200, "<html>oops</html>", true, {{"kept", "10"}}},
           Case{"a body over the board's cap", 200, huge, true, {{"kept", "10"}}},
           // One record the game cannot read is left out; the rest of the board shows.
           Case{"a score past 32 bits", 200, R"([{"Score":4294967296},{"Score":3,"ScoreName":"ok"}])", false,
                {{"ok", "3"}}},
           Case{"a date past 2200", 200,
                R"([{"Score":9,"ScoreName":"late","ScoreDate":"9999-12-31T23:59:59Z"},{"Score":3,"ScoreName":"ok"}])",
                false, {{"ok", "3"}}},
       }) {
    SCOPED_TRACE(c.what);
    TestPeer peer(Always(c.status, c.body));
    Start(peer.Origin());
    LeaderboardScore kept;
    kept.Score = 10;
    kept.ScoreName = "kept";
    LocalRecords::Shared().Add(kept, LocalRecords::State::Posted);
    Settle();
    EXPECT_EQ(api().Offline(), c.offline);
    EXPECT_EQ(Status(), c.offline ? "offline" : "");
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(api().Subscribed(), !c.offline);
    if (c.offline) {
      EXPECT_TRUE(scene->LogContains("Leaderboard: the start-up refresh failed"));
    }
    if (!c.offline && !c.rows.empty()) {
      EXPECT_TRUE(scene->LogContains("Leaderboard: left out 1 record (record 0: "));
    }
    scene.reset();
  }
}

TEST_F(BoardTest, APostSendsTheRecordAsItsObjectAndOnly201RefreshesTheBoard) {
  using S = LocalRecords::State;
  struct Case {
    int status;
    int refreshes;  // fetches after the post
    S state;
    const char* logged;
  };
  for (const Case& c :
       {Case{201, 1, S::Posted, nullptr}, Case{200, 0, S::Pending, "could not take a score (status 200)"},
        Case{400, 0, S::Refused, "refused a score (status 400)"},
        Case{413, 0, S::Refused, "refused a score (status 413)"},
        Case{401, 0, S::Pending, "could not take a score (status 401)"},
        Case{429, 0, S::Pending, "could not take a score (status 429)"},
        Case{503, 0, S::Pending, "sent again later"}}) {
    SCOPED_TRACE(c.status);
    TestPeer peer(Board("[]", c.status));
    StartAndSettle(peer.Origin());
    ASSERT_TRUE(api().Subscribed());
    SaveName(4321, "Ju\"no \xC3\xA9");
    Settle();
    std::vector<TestPeer::Request> all = peer.Requests();
    ASSERT_GE(all.size(), 2u);
    const TestPeer::Request& post = all[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/LeaderboardScores");
    EXPECT_EQ(post.Values("Content-Type"), std::vector<std::string>{"application/json; charset=utf-8"});
    EXPECT_EQ(post.Values("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(post.Values("X-API-Key"), std::vector<std::string>{kTestKey});
    const LocalRecords::Entry& kept = LocalRecords::Shared().Entries().at(0);
    EXPECT_EQ(post.body, "{\"Id\":0,\"ScoreDate\":\"" + FormatScoreDate(kept.record.ScoreDate) +
                             "\",\"Score\":4321,\"ScoreName\":\"Ju\\\"no \xC3\xA9\"}");
    EXPECT_EQ(peer.Count("GET"), 1 + c.refreshes);
    EXPECT_EQ(peer.Count("POST"), 1);
    EXPECT_EQ(StateOf("Ju\"no \xC3\xA9"), St(c.state));
    if (c.logged) {
      EXPECT_TRUE(scene->LogContains(c.logged));
    }
    EXPECT_TRUE(scene->Find("Leaderboard")->ActiveSelf()) << "the board shows once the name is saved";
    EXPECT_FALSE(scene->Find("HighScore")->ActiveSelf());

    // What the record itself did not cause goes again once the back-off is over; a refused
    // record never does.
    api().OpenBoard();
    Settle();
    if (c.state == S::Pending) {
      EXPECT_EQ(peer.Count("POST"), 1) << "sent again before the back-off was over";
      EXPECT_TRUE(RunUntil([&] { return peer.Count("POST") == 2; }, 10));
      Settle();
    }
    EXPECT_EQ(peer.Count("POST"), c.state == S::Pending ? 2 : 1);
    scene.reset();
  }
}

TEST_F(BoardTest, ASaveBeforeTheStartUpRefreshPostsNothingUntilThatRefreshIsOver) {
  std::atomic<bool> release{false};
  // Only fetches are held back. A post sent too early would be answered at once and show up in the
  // count below.
  TestPeer peer([&](const TestPeer::Request& r) {
    if (r.method == "GET")
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return TestPeer::Answer{r.method == "GET" ? 200 : 201, r.method == "GET" ? "[]" : "{}"};
  });
  Start(peer.Origin());
  SaveName(777, "early");
  // Gives a premature post thirty frames in which to appear.
  scene->Frames(30);
  EXPECT_EQ(peer.Count("POST"), 0);
  EXPECT_FALSE(api().Subscribed());
  EXPECT_EQ(StateOf("early"), St(LocalRecords::State::Pending));  // kept, not lost
  // Must come before Settle, which waits for the held fetch to finish.
  release = true;
  Settle();
  EXPECT_TRUE(api().Subscribed());
  EXPECT_EQ(peer.Count("POST"), 1);  // from the outbox, once the refresh worked
  EXPECT_EQ(StateOf("early"), St(LocalRecords::State::Posted));
}

TEST_F(BoardTest, OverlappingRefreshesListEveryRowOnce) {
  // Both flags are declared before the peer and so outlive it, since its handler uses them by
  // reference.
  std::atomic<int> held{0};
  std::atomic<bool> release{false};
  TestPeer peer([&](const TestPeer::Request&) {
    ++held;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return TestPeer::Answer{200, R"([{"Score":3,"ScoreName":"a"},{"Score":2,"ScoreName":"b"}])"};
  });
  Start(peer.Origin());
  api().OpenBoard();  // a second refresh while the start-up one waits
  // Two held requests prove that the refreshes really overlap. Each then brings the same two rows,
  // so a client that just appended them would list four.
  ASSERT_TRUE(RunUntil([&] { return held == 2; }));
  release = true;
  Settle();
  EXPECT_EQ(Rows(), (RowList{{"a", "3"}, {"b", "2"}}));
}

TEST_F(BoardTest, AnEmptyBoardSaysSoOnceItsFetchIsOverAndNotOnceRowsCome) {
  std::atomic<bool> release{false};
  std::atomic<int> asked{0};
  TestPeer peer([&](const TestPeer::Request&) {
    ++asked;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return TestPeer::Answer{200, "[]"};
  });
  Start(peer.Origin());
  SceneObject* empty = scene->Find("Leaderboard/Card/List/Empty");
  ASSERT_NE(empty, nullptr);
  // Once the peer has been asked, the fetch is known to be under way, so the next check looks at a
  // board that is still loading.
  ASSERT_TRUE(RunUntil([&] { return asked == 1; }));
  EXPECT_FALSE(empty->ActiveSelf()) << "said empty while the list was still loading";
  release = true;
  Settle();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(empty->ActiveSelf());
  EXPECT_EQ(empty->Get<Label>()->text, "No scores yet");

  // From here on a fetch returns one row, and the label shown a moment ago has to disappear again.
  peer.SetHandler(Board(R"([{"Score":40,"ScoreName":"rowan"}])"));
  api().OpenBoard();
  Settle();
  EXPECT_EQ(Rows(), (RowList{{"rowan", "40"}}));
  EXPECT_FALSE(empty->ActiveSelf());
}

TEST_F(BoardTest, WhileTheServiceIsBusyTheBoardKeepsItsLastListMarkedAndTriesAgain) {
  std::atomic<int> mode{0};  // 0: answers, 1: busy, 2: answers with a new list
  TestPeer peer([&](const TestPeer::Request&) {
    if (mode == 1) return TestPeer::Answer{503, R"({"error":"database unavailable"})", false, {{"Retry-After", "1"}}};
    return TestPeer::Answer{200, mode == 0 ? R"([{"Score":30,"ScoreName":"old"}])" : R"([{"Score":40,"ScoreName":"new"}])"};
  });
  StartAndSettle(peer.Origin());
  EXPECT_EQ(Rows(), (RowList{{"old", "30"}}));
  mode = 1;
  api().OpenBoard();
  Settle();
  EXPECT_TRUE(api().Stale());
  EXPECT_FALSE(api().Offline());
  EXPECT_EQ(Status(), "busy: the last list it sent");
  EXPECT_EQ(Rows(), (RowList{{"old", "30"}}));
  int asked = peer.Count("GET");
  mode = 2;
  ASSERT_TRUE(RunUntil([&] { return Rows() == RowList{{"new", "40"}}; }, 20));
  EXPECT_EQ(peer.Count("GET"), asked + 1) << "asked again once the wait was over, not at every frame";
  EXPECT_EQ(Status(), "");
  EXPECT_FALSE(api().Stale());
}

// The answer to a post can come after its scene is gone (a new game loaded meanwhile): the
// outcome still lands on the record and on that service's back-off, and nothing of the old
// client is touched (under AddressSanitizer, a use after free fails this test).
TEST_F(BoardTest, AnAnswerThatComesAfterANewGameLandsOnTheRecordAndTheServicesBackOff) {
  std::atomic<bool> held{false}, release{false};
  std::atomic<int> postStatus{503};
  TestPeer peer([&](const TestPeer::Request& r) {
    if (r.method == "GET") return TestPeer::Answer{200, "[]"};
    if (!held.exchange(true))
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return TestPeer::Answer{postStatus, "{}", false, {{"Retry-After", "3"}}};
  });
  StartAndSettle(peer.Origin());
  SaveName(900, "late");
  ASSERT_TRUE(RunUntil([&] { return held.load(); }));
  menu().NewGame();
  scene->Frames(3);
  ASSERT_TRUE(RunUntil([&] { return api().Subscribed(); })) << "the new game's board came up";
  release = true;
  ASSERT_TRUE(RunUntil([&] { return LeaderboardApi::Running() == 0 && HttpClient::Shared().InFlight() == 0; }));
  EXPECT_EQ(StateOf("late"), St(LocalRecords::State::Pending));
  EXPECT_EQ(peer.Count("POST"), 1);
  // The service asked to wait: the new game's client waits too, then posts the record once.
  postStatus = 201;
  scene->Frames(60);
  EXPECT_EQ(peer.Count("POST"), 1) << "posted again before the service's wait was over";
  EXPECT_TRUE(RunUntil([&] { return StateOf("late") == St(LocalRecords::State::Posted); }, 15));
  EXPECT_EQ(peer.Count("POST"), 2);
}

TEST_F(BoardTest, AServiceThatNeverAnswersTimesOutWhileTheGameRunsOn) {
  TestPeer peer([](const TestPeer::Request&) { return TestPeer::Answer{0, "", true}; });
  Start(peer.Origin());
  uint64_t before = scene->engine().FrameCount();
  auto t0 = std::chrono::steady_clock::now();
  // Allows 40 seconds instead of the usual 30. Together with the lower bound of 10 this brackets
  // the client's timeout without fixing its exact length.
  ASSERT_TRUE(RunUntil([&] { return api().Offline(); }, 40));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(waited, 10);  // the answer was waited for, not given up on at once
  // RunUntil sleeps at least 1 ms per frame, so ten seconds hold at most 10,000 frames. The bar of
  // 1000 leaves room for slow frames but not for a blocked loop.
  EXPECT_GT(scene->engine().FrameCount() - before, 1000u) << "frames stopped while the request waited";
  Settle();
  EXPECT_TRUE(scene->LogContains(
      "Leaderboard: the start-up refresh failed: no answer from the leaderboard service (timed out)"));
  EXPECT_EQ(Status(), "offline");
}

TEST_F(BoardTest, ARefusedConnectionKeepsTheRecordUntilARefreshWorks) {
  // A port that refuses: bound here but not listening, so that no other test's server can take it
  // while this one counts on it being closed.
  int reserved = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which lets the system pick a free one; getsockname then reads back which
  // it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::getsockname(reserved, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  StartAndSettle("http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(Status(), "offline");
  EXPECT_TRUE(scene->LogContains("Leaderboard: the start-up refresh failed: no answer"));
  SaveName(1500, "waiting");
  Settle();
  EXPECT_EQ(Rows(), (RowList{{"waiting", "1500"}}));  // this device's board, with the new record
  EXPECT_EQ(StateOf("waiting"), St(LocalRecords::State::Pending));

  ::close(reserved);
  // Takes over the same port, because the client keeps the origin it was started with. The
  // reserving socket has to be closed first to free it.
  TestPeer back(Board(R"([{"Score":1500,"ScoreName":"waiting"},{"Score":20,"ScoreName":"z"}])"), port);
  menu().OpenMenu();
  ASSERT_TRUE(PressWidget(*scene, "Pause/Card/Leaderboard"));
  Settle();
  EXPECT_TRUE(scene->Find("Leaderboard")->ActiveSelf());
  EXPECT_FALSE(scene->Find("Pause")->ActiveSelf());
  EXPECT_EQ(back.Count("POST"), 1);
  EXPECT_EQ(StateOf("waiting"), St(LocalRecords::State::Posted));
  EXPECT_EQ(Status(), "");
  // The record is now on the service's list as well as on this device, and must still appear once.
  EXPECT_EQ(Rows(), (RowList{{"waiting", "1500"}, {"z", "20"}}));
  ASSERT_TRUE(PressWidget(*scene, "Leaderboard/Card/Close"));
  EXPECT_FALSE(scene->Find("Leaderboard")->ActiveSelf());
  EXPECT_TRUE(scene->Find("Pause")->ActiveSelf());
}

TEST_F(BoardTest, WithoutAServiceTheBoardListsThisDevicesRecordsAndSendsNothing) {
  Start("");
  Settle();
  EXPECT_EQ(Status(), "Online board not set up: this device's scores");
  EXPECT_TRUE(scene->Find("Leaderboard/Card/List/Empty")->ActiveSelf());  // nothing kept yet
  // Scores run from 100 for p0 to 210 for p11, saved in rising order, so the board has to turn
  // them round.
  for (int i = 0; i < 12; ++i) SaveName(100 + i * 10, "p" + std::to_string(i));
  EXPECT_EQ(Rows().size(), 12u);
  EXPECT_FALSE(scene->Find("Leaderboard/Card/List/Empty")->ActiveSelf());
  EXPECT_EQ(Rows().front(), (std::pair<std::string, std::string>{"p11", "210"}));
  EXPECT_EQ(StateOf("p0"), St(LocalRecords::State::Local));
  std::string file = scene->TempDir() + "/data/" + LocalRecords::kFileName;
  ASSERT_TRUE(fs::exists(file));

  // More rows than fit: the list scrolls, within its rows.
  scene->Frames(2);
  auto* view = scene->Find("Leaderboard/Card/List")->Get<ScrollView>();
  ASSERT_GT(view->MaxOffset(), 0);
  Rect r = scene->Find("Leaderboard/Card/List")->Get<UiRect>()->ScreenRect();
  // Drags upwards from below the centre to above it, 0.6 of the list's height in all, which moves
  // the list towards its later rows.
  Drag(*scene, r.Center() - Vec2(0, r.Size().y * 0.3f), r.Center() + Vec2(0, r.Size().y * 0.3f), 6);
  EXPECT_GT(view->offset, 0);
  // Four times the list's height is meant to overshoot, so the offset must stop at its maximum.
  // The wheel check below starts from that value.
  Drag(*scene, r.Center(), r.Center() + Vec2(0, r.Size().y * 4), 6);
  EXPECT_FLOAT_EQ(view->offset, view->MaxOffset());
  // The mouse wheel turned away from the player goes back up the list.
  MouseSample wheel;
  wheel.what = MouseSample::What::Wheel;
  wheel.position = r.Center();
  wheel.wheel = {0, 1};
  InputSystem::Current()->Feed(wheel);
  scene->Frames(1);
  EXPECT_FLOAT_EQ(view->offset, view->MaxOffset() - 100);

  // A new run on the same data reads them back.
  std::string kept = scene->TempDir() + "/kept.json";
  fs::copy_file(file, kept);
  std::ifstream in(kept);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  scene.reset();
  scene = std::make_unique<TestScene>();
  // The temporary stream closes at the end of this statement, so the text is on disk before Load.
  std::ofstream(scene->TempDir() + "/data/" + LocalRecords::kFileName) << text;
  scene->Load("GameScene");
  scene->Frames(1);
  Settle();
  EXPECT_EQ(Rows().size(), 12u);
  EXPECT_EQ(Rows().back(), (std::pair<std::string, std::string>{"p0", "100"}));
}

TEST_F(BoardTest, AnUnreadableRecordsFileIsKeptAsideAndNamed) {
  SetConfigValue("leaderboard.baseUrl", "");
  // Built by hand, because Start creates and loads the scene in one go and the file has to be in
  // place between those steps.
  scene = std::make_unique<TestScene>();
  std::string dir = scene->TempDir() + "/data/";
  // Only Score has the wrong type, so the message can be expected to name that field and the
  // record's index.
  std::ofstream(dir + LocalRecords::kFileName) << R"({"records":[{"ScoreDate":"2026-12-24T12:00:00Z","Score":"x",)"
                                                  R"("ScoreName":"a","state":"posted"}]})";
  scene->Load("GameScene");
  scene->Frames(1);
  Settle();
  EXPECT_TRUE(scene->LogContains("records[0].Score is not a 32-bit integer"));
  EXPECT_TRUE(scene->LogContains("kept as"));
  EXPECT_TRUE(Rows().empty());
}

// The records file is read as the preferences are: anything but a regular file of bounded size is
// moved aside with one line naming it (never read into memory without end, never waited on), and a
// new record is then written to a fresh file, the old one left as it was.
TEST_F(BoardTest, ARecordsFileThatIsNoPlainFileOfBoundedSizeIsKeptAsideNotReadNorOverwritten) {
  SetConfigValue("leaderboard.baseUrl", "");
  const std::string record = R"({"ScoreDate":"2026-12-24T12:00:00Z","Score":70,"ScoreName":"old","state":"local"})";
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* why;
  };
  const Case cases[] = {
      {"a link to an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"a folder", [](const std::string& p) { fs::create_directories(p + "/x"); }, "a folder"},
      {"past 1 MiB", [&](const std::string& p) {
         std::ofstream(p) << R"({"records":[)" + record + "]" + std::string(1 << 20, ' ') + "}";
       }, "larger than"},
      {"cut short", [&](const std::string& p) { std::ofstream(p) << R"({"records":[)" + record; }, "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene = std::make_unique<TestScene>();
    const std::string path = scene->TempDir() + "/data/" + LocalRecords::kFileName;
    c.make(path);
    scene->ClearLog();
    scene->Load("GameScene");
    scene->Frames(1);
    Settle();
    EXPECT_EQ(scene->LogCount(path + " could not be read ("), 1);
    EXPECT_TRUE(scene->LogContains(c.why));
    EXPECT_TRUE(Rows().empty());
    std::string aside;
    for (auto& e : fs::directory_iterator(scene->TempDir() + "/data"))
      if (e.path().filename().string().starts_with(std::string(LocalRecords::kFileName) + ".unreadable-"))
        aside = e.path().string();
    ASSERT_NE(aside, "");
    EXPECT_TRUE(scene->LogContains("kept as " + aside));
    fs::file_status before = fs::symlink_status(aside);

    SaveName(50, "new");
    Settle();
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_NE(ReadAll(path).find("\"new\""), std::string::npos);
    EXPECT_EQ(fs::symlink_status(aside).type(), before.type()) << "the kept file was replaced";
    scene.reset();
  }
}

// A records file the player may not read is moved aside, not taken for absent and overwritten by
// the next record. Root reads every file, so run as root there is nothing to see.
TEST_F(BoardTest, ARecordsFileThePlayerCannotReadIsKeptAsideNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  SetConfigValue("leaderboard.baseUrl", "");
  scene = std::make_unique<TestScene>();
  const std::string dir = scene->TempDir() + "/data";
  const std::string path = dir + "/" + LocalRecords::kFileName;
  const std::string text = R"({"records":[{"ScoreDate":"2026-12-24T12:00:00Z","Score":70,"ScoreName":"old","state":"local"}]})";
  std::ofstream(path) << text;
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  scene->Load("GameScene");
  scene->Frames(1);
  EXPECT_TRUE(LocalRecords::Shared().Entries().empty());
  SaveName(50, "new");
  Settle();
  std::string aside;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(std::string(LocalRecords::kFileName) + ".unreadable-")) aside = e.path().string();
  ASSERT_NE(aside, "") << "the unreadable file was not kept aside";
  ASSERT_EQ(::chmod(aside.c_str(), 0644), 0);
  EXPECT_EQ(ReadAll(aside), text);
  EXPECT_NE(ReadAll(path).find("\"new\""), std::string::npos);
  scene.reset();
}

// A file holding more records than the table keeps (written by another tool, or by hand) gives its
// best kKept; the board shows those and no more.
TEST_F(BoardTest, OnlyTheBestRecordsOfALongFileAreKeptWhenItIsRead) {
  SetConfigValue("leaderboard.baseUrl", "");
  scene = std::make_unique<TestScene>();
  std::string text = R"({"records":[)";
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    int score = (i * 7919) % n;  // every score from 0 to n - 1 once, not in order
    text += (i ? "," : "") + std::string(R"({"ScoreDate":"2026-12-24T12:00:00Z","Score":)") + std::to_string(score) +
            R"(,"ScoreName":"p)" + std::to_string(score) + R"(","state":"posted"})";
  }
  std::ofstream(scene->TempDir() + "/data/" + LocalRecords::kFileName) << text << "]}";
  scene->Load("GameScene");
  scene->Frames(1);
  Settle();
  const auto& kept = LocalRecords::Shared().Entries();
  ASSERT_EQ(kept.size(), LocalRecords::kKept);
  EXPECT_EQ(kept.front().record.Score, n - 1);
  EXPECT_EQ(kept.back().record.Score, n - static_cast<int>(LocalRecords::kKept));
  EXPECT_FALSE(scene->LogContains("could not be read"));
}

TEST_F(BoardTest, TheKeyNeverReachesTheLogOrTheDataFiles) {
  {
    // A key of the wrong form is named as a setting, its value never shown.
    Start("https://scores.example.org", "not-a-key-but-a-secret-value-1234");
    Settle();
    // The value given has 33 characters, hyphens among them, so it breaks both the length and the
    // alphabet rule.
    EXPECT_TRUE(scene->LogContains("leaderboard.apiKey is not 32 letters or digits"));
    EXPECT_FALSE(scene->LogContains("not-a-key-but-a-secret-value-1234"));
  }
  // Fetches get a body that is no list and posts get a 401, so both kinds of request take their
  // failure paths, where details might be logged or stored.
  TestPeer peer(Board("junk", 401));
  StartAndSettle(peer.Origin());
  api().OpenBoard();
  SaveName(50, "n");
  Settle();
  for (const std::string& line : scene->Log()) EXPECT_EQ(line.find(kTestKey), std::string::npos) << line;
  // Comparing with an empty list, not just testing for emptiness, makes a failure print the paths
  // that hold the key.
  EXPECT_EQ(FilesHolding(scene->TempDir(), kTestKey), std::vector<std::string>{});
}

}  // namespace
}  // namespace br::test
