// The engine's HTTP service over its real transport, against a scripted peer on 127.0.0.1: what
// becomes of requests at quit (one under way is cancelled after its grace, one that never left
// and one made afterwards fail at once), and that each engine has a client of its own.
#include "engine/services/http_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "leaderboard/test_peer.h"
#include "platform/http.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

// Sends one GET to `url` on the running engine's client and keeps what comes back.
struct Fetch {
  std::optional<HttpResponse> answer;
  Task<bool> task;
  explicit Fetch(const std::string& url) : task(Run(url, answer)) {}
  static Task<bool> Run(std::string url, std::optional<HttpResponse>& into) {
    HttpRequest rq;
    rq.url = std::move(url);
    HttpSend sending = HttpClient::Shared().Send(std::move(rq));
    into = co_await sending;
    co_return true;
  }
};

// Runs frames about 1 ms apart until `done`; false after 10 s (a bound on a broken run).
bool FramesUntil(TestScene& scene, const std::function<bool()>& done) {
  for (int i = 0; i < 10000 && !done(); ++i) {
    scene.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TestPeer::Handler Silent() {
  return [](const TestPeer::Request&) { return TestPeer::Answer{0, "", true}; };
}

// The quit does not wait out the 15 s time-out of a request that is never answered: it is
// cancelled, and its task, resumed by a frame run after the quit, says why.
TEST(HttpService, ARequestUnderWayAtQuitIsCancelledAndOneMadeAfterFailsAtOnce) {
  TestPeer peer(Silent());
  TestScene scene;
  Fetch waiting(peer.Origin() + "/slow");
  ASSERT_TRUE(FramesUntil(scene, [&] { return peer.Requests().size() == 1; }));
  EXPECT_EQ(HttpClient::Shared().InFlight(), 1);

  scene.engine().Shutdown();
  EXPECT_EQ(HttpClient::Shared().InFlight(), 0);
  scene.Frames(1);
  ASSERT_TRUE(waiting.answer.has_value());
  EXPECT_EQ(waiting.answer->status, 0);
  EXPECT_EQ(waiting.answer->error, "cancelled: the game is closing");

  Fetch late(peer.Origin() + "/late");
  scene.Frames(1);
  ASSERT_TRUE(late.answer.has_value());
  EXPECT_EQ(late.answer->error, "the game is closing");
  EXPECT_EQ(peer.Requests().size(), 1u) << "nothing is sent after the quit";
}

// A request made in the last frame never reaches the transport, which would start only at the
// next frame: the quit fails it without sending it.
TEST(HttpService, ARequestMadeInTheLastFrameIsNotSent) {
  TestPeer peer(Silent());
  TestScene scene;
  Fetch last(peer.Origin() + "/last");
  scene.engine().Shutdown();
  scene.Frames(1);
  ASSERT_TRUE(last.answer.has_value());
  EXPECT_EQ(last.answer->error, "the game is closing");
  EXPECT_TRUE(peer.Requests().empty());
}

// Each engine's client is its own: what one engine's code set (a default header) does not reach
// the requests of the next engine, and the next engine's client works though the first one's
// transport was stopped.
TEST(HttpService, EachEngineHasAClientOfItsOwn) {
  TestPeer peer([](const TestPeer::Request&) { return TestPeer::Answer{200, "{}"}; });
  for (const char* header : {"first", ""}) {
    SCOPED_TRACE(header);
    TestScene scene;
    if (*header) HttpClient::Shared().SetDefaultHeader("X-Engine", header);
    Fetch f(peer.Origin() + "/" + std::string(*header ? header : "second"));
    ASSERT_TRUE(FramesUntil(scene, [&] { return f.answer.has_value(); }));
    EXPECT_EQ(f.answer->status, 200) << f.answer->error;
  }
  ASSERT_EQ(peer.Requests().size(), 2u);
  EXPECT_EQ(peer.Requests()[0].Values("X-Engine"), std::vector<std::string>{"first"});
  EXPECT_TRUE(peer.Requests()[1].Values("X-Engine").empty());
}

TEST(HttpService, AnEngineWithoutTheServiceHasNoClient) {
  TestScene::Options o;
  o.installSystems = false;
  TestScene scene(o);
  EXPECT_THROW(HttpClient::Shared(), std::logic_error);
}

}  // namespace
}  // namespace br::test
