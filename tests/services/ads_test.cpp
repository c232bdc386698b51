// The advertising stand-in: requests complete later on the main loop, can be made to fail with a
// named error, never call a listener whose object is gone, and show a card only in a window.
#include "platform/ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "engine/core/services.h"
#include "engine/services/ads_service.h"
#include "platform/config.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

// Writes what it hears the way the game manager does, so the tests read log lines.
class AdWatcher : public Behaviour, public AdsInitListener, public AdLoadListener, public AdShowListener {
 public:
  std::vector<std::string> heard;
  bool showAndLeave = false;  // asks for an ad in its frame update, then removes its own object
  // Static, so a test can still read it after the watcher is gone. Only the loaded and start calls
  // count, and the total carries over between tests in one process, so compare it with an earlier
  // reading.
  static inline int callsEverywhere = 0;
  void OnFrame() override {
    if (!showAndLeave) return;
    // Both requests name this object as their listener and are still unanswered when it is
    // destroyed, which is the case AListenerDestroyedBeforeItsCallIsSkipped needs.
    Ads::Load("4738215", this);
    Ads::Show("4738215", this);
    Destroy(&Object());
  }
  void OnAdsInitComplete() override { heard.push_back("init"); }
  void OnAdsInitFailed(AdsInitError e, std::string_view m) override {
    heard.push_back(std::string("init failed ") + ErrorName(e) + " - " + std::string(m));
  }
  void OnAdLoaded(std::string_view u) override { ++callsEverywhere, heard.push_back("loaded " + std::string(u)); }
  void OnAdLoadFailed(std::string_view u, AdLoadError e, std::string_view m) override {
    heard.push_back("Error loading Ad Unit: " + std::string(u) + " - " + ErrorName(e) + " - " + std::string(m));
  }
  void OnAdShowStart(std::string_view u) override { ++callsEverywhere, heard.push_back("start " + std::string(u)); }
  void OnAdShowClick(std::string_view u) override { heard.push_back("click " + std::string(u)); }
  void OnAdShowComplete(std::string_view u, AdShowCompletion how) override {
    // Only a skipped ad gets a suffix, so a plain "complete" line means it was not reported as
    // skipped.
    heard.push_back("complete " + std::string(u) + (how == AdShowCompletion::Skipped ? " skipped" : ""));
  }
  void OnAdShowFailed(std::string_view u, AdShowError e, std::string_view m) override {
    heard.push_back("Error showing Ad Unit " + std::string(u) + ": " + ErrorName(e) + " - " + std::string(m));
  }
};

void RegisterWatcherOnce() {
  // The flag outlives each test's scene, so the type is registered once per process whichever test
  // runs first.
  static bool done = false;
  if (!done) ComponentRegistry().Add<AdWatcher>("AdWatcherForTests");
  done = true;
}

struct AdsFixture : ::testing::Test {
  TestScene scene;
  // Points into the scene's object, so it dangles once that object is destroyed; the test that
  // does so reads callsEverywhere instead.
  AdWatcher* watcher = nullptr;
  void SetUp() override {
    RegisterWatcherOnce();
    watcher = &scene.Create("GameManager").Add<AdWatcher>();
  }
  AdsService& Service() { return *scene.engine().System<AdsService>(); }
};

TEST_F(AdsFixture, CallsCompleteOnTheMainLoopNotInsideTheRequest) {
  Ads::Initialize("4738215", false, watcher);
  Ads::Load("4738215", watcher);
  Ads::Show("4738215", watcher);
  EXPECT_TRUE(watcher->heard.empty()) << "a listener was called inside the request";
  scene.Frames(1);
  // One frame answers all three requests, in the order they were made.
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"init", "loaded 4738215", "start 4738215", "complete 4738215"}));
  EXPECT_TRUE(Ads::IsInitialized());
  ASSERT_EQ(Service().Requests().size(), 3u);
  // The request log includes the initialisation, so the show is entry 2, after init and load.
  EXPECT_EQ(Service().Requests()[2].kind, "show");
  EXPECT_EQ(Service().CurrentCard().visible, false) << "no card headless";
}

TEST_F(AdsFixture, FailuresCarryTheirNamedErrorAndMessage) {
  Ads::Initialize("4738215", false, watcher);
  // The failures are set after Initialize and touch only loads and shows, so "init" is still heard
  // first.
  Service().FailLoads(AdLoadError::NothingToShow, "No ads to fill this unit");
  Service().FailShows(AdShowError::NotLoaded, "Placement not ready");
  Ads::Load("4738215", watcher);
  Ads::Show("4738215", watcher);
  scene.Frames(1);
  EXPECT_EQ(watcher->heard,
            (std::vector<std::string>{"init", "Error loading Ad Unit: 4738215 - NothingToShow - No ads to fill this unit",
                                      "Error showing Ad Unit 4738215: NotLoaded - Placement not ready"}));
  Service().ClearFailures();
  watcher->heard.clear();
  // This show succeeds although no load ever has: the service does not tie a show to an earlier
  // load.
  Ads::Show("4738215", watcher);
  scene.Frames(1);
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"start 4738215", "complete 4738215"}));
}

TEST_F(AdsFixture, RequestsBeforeOrAfterAFailedStartFail) {
  Ads::Show("4738215", watcher);
  scene.Frames(1);
  ASSERT_EQ(watcher->heard.size(), 1u);
  // Looks for the error name alone, which leaves the message free to change.
  EXPECT_NE(watcher->heard[0].find("NotStarted"), std::string::npos);

  watcher->heard.clear();
  Ads::Initialize("not-an-id", false, watcher);
  // Asked before the bad identifier has been reported, yet answered after it, with StartFailed
  // instead of the NotStarted of a service never initialised.
  Ads::Load("4738215", watcher);
  scene.Frames(1);
  ASSERT_EQ(watcher->heard.size(), 2u);
  EXPECT_NE(watcher->heard[0].find("init failed BadRequest"), std::string::npos);
  EXPECT_NE(watcher->heard[1].find("StartFailed"), std::string::npos);
  EXPECT_FALSE(Ads::IsInitialized());
}

TEST_F(AdsFixture, AListenerDestroyedBeforeItsCallIsSkipped) {
  Ads::Initialize("4738215", false, watcher);
  // Lets the initialisation finish first, so that only the load and the show are pending when the
  // object goes.
  scene.Frames(1);
  watcher->showAndLeave = true;
  int before = AdWatcher::callsEverywhere;
  scene.Frames(1);  // asks, then its object goes at the end of the frame
  scene.Frames(2);  // the answers arrive now and must not reach the freed listener
  EXPECT_EQ(AdWatcher::callsEverywhere, before);
  // Init, load and show: this proves the watcher did ask, so the unchanged count means skipped
  // calls and not missing requests.
  EXPECT_EQ(Service().Requests().size(), 3u);
}

TEST(AdsCard, InAWindowAShownAdIsACardUntilDismissedOrTimedOut) {
  RegisterWatcherOnce();
  TestScene::Options o;
  // Leaves the standard systems out so that the test can add its own AdsService, with cards turned
  // on and a card time of 3 seconds.
  o.installSystems = false;
  TestScene scene(o);
  auto& ads = scene.engine().AddSystem(std::make_unique<AdsService>(AdsService::Options{true, 3.0}));
  auto& w = scene.Create("GameManager").Add<AdWatcher>();
  Ads::Initialize("4738215", false, &w);
  Ads::Show("4738215", &w);
  scene.Frames(1);
  EXPECT_TRUE(ads.CurrentCard().visible);
  EXPECT_EQ(ads.CurrentCard().adUnitId, "4738215");
  // A second show is refused while the card is up. The one second run here is well inside the 3,
  // so the first card is still there to dismiss.
  Ads::Show("4738215", &w);
  scene.Seconds(1.0);
  EXPECT_EQ(w.heard,
            (std::vector<std::string>{"init", "start 4738215",
                                      "Error showing Ad Unit 4738215: AlreadyShowing - an ad is already showing"}));
  ads.DismissCard();
  // The listener hears of the dismissal, and the card is checked, after another frame has run.
  scene.Frames(1);
  EXPECT_FALSE(ads.CurrentCard().visible);
  EXPECT_EQ(w.heard.back(), "complete 4738215 skipped");

  // Left alone, the card goes after its time, counted in real time even while the game is paused.
  scene.engine().SetTimeScale(0);
  Ads::Show("4738215", &w);
  // 2.9 seconds is just short of the limit and the next 0.2 brings it to 3.1, past it. The
  // completion is then plain, where a dismissed card reports "skipped".
  scene.Seconds(2.9);
  EXPECT_TRUE(ads.CurrentCard().visible);
  scene.Seconds(0.2);
  scene.Frames(1);
  EXPECT_FALSE(ads.CurrentCard().visible);
  EXPECT_EQ(w.heard.back(), "complete 4738215");

  // Behind the game's own card the ad waits, its time standing still, and comes once that closes.
  scene.engine().SetTimeScale(1);
  bool gameCardUp = true;
  // Captures the flag by reference, so changing the local below is what releases the card.
  ads.HoldCardWhile([&] { return gameCardUp; });
  Ads::Show("4738215", &w);
  // Longer than the 3-second card time, so an ad whose time ran while held would already have
  // completed.
  scene.Seconds(5);
  EXPECT_FALSE(ads.CurrentCard().visible);
  EXPECT_EQ(w.heard.back(), "start 4738215") << "started, and nothing more while it waits";
  // An ad that is waiting counts as showing, so another one is refused just as with a visible
  // card.
  Ads::Show("4738215", &w);
  scene.Frames(1);
  EXPECT_EQ(w.heard.back(), "Error showing Ad Unit 4738215: AlreadyShowing - an ad is already showing");
  gameCardUp = false;
  scene.Frames(1);
  EXPECT_TRUE(ads.CurrentCard().visible);
  // With the 5 seconds of waiting counted, the card would be long gone by now.
  scene.Seconds(2.9);
  EXPECT_TRUE(ads.CurrentCard().visible) << "its full time, counted from when it came up";
  ads.DismissCard();
  scene.Frames(1);
  EXPECT_EQ(w.heard.back(), "complete 4738215 skipped");
}

TEST(AdsConfig, TheGameIdentifierIsConfigured) {
  LoadConfig(ProjectRoot() + "/assets/config/default.json", "", "");
  std::string id = ConfigValue("ads.gameId");
  // Checks only the form, seven digits, so the identifier can change without touching this test.
  EXPECT_EQ(id.size(), 7u) << id;
  // The lambda takes unsigned char because isdigit is undefined for negative char values.
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); })) << id;
}

}  // namespace
}  // namespace br::test
