// The level's own rules: the cleared test, the timed descent with its clock, the crusher's
// descent, and the limit line.
#include "game/level.h"
#include "game/game_fixture.h"

namespace br::test {
namespace {

class Listener : public Behaviour {
 public:
  void Cleared(Level*) { ++cleared; }
  void Collided(Level* l) {
    ++collided;
    last = l;
  }
  int cleared = 0, collided = 0;
  Level* last = nullptr;
};

void RegisterListener() {
  static bool once = (ComponentRegistry().Add<Listener>("LevelTestListener"), true);
  (void)once;
}

TEST(LevelTest, EmptyLevelIsClearedOnItsFirstFrameOnlyWithAListener) {
  RegisterListener();
  TestScene scene;
  auto& listener = scene.Create("listener").Add<Listener>();
  auto& quiet = scene.Create("quiet").Add<Level>();
  (void)quiet;
  auto& level = scene.Create("level").Add<Level>();
  level.levelCleared.Subscribe(&listener, &Listener::Cleared);
  scene.Frames(1);
  EXPECT_EQ(listener.cleared, 1);
  // A child that is not a brick keeps nothing alive: the scene-wide brick count decides.
  SceneObject& brick = scene.Create("brick", &level.Object().transform);
  brick.SetTag("Bricks");
  scene.Frames(1);
  EXPECT_EQ(listener.cleared, 1);
  Destroy(&brick);
  scene.Create("decoration", &level.Object().transform);
  scene.Frames(2);
  EXPECT_EQ(listener.cleared, 2);
}

TEST(LevelTest, TimedLevelStepsDownToAFasterClock) {
  TestScene scene;
  SceneObject& obj = scene.Create("timed");
  scene.Create("brick", &obj.transform).SetTag("Bricks");
  auto& level = obj.Add<Level>();
  level.isTimed = true;
  level.timer = 3;
  scene.Frames(1);
  scene.Seconds(9.9);
  EXPECT_FLOAT_EQ(obj.transform.Position().y, 0);
  EXPECT_EQ(PostCount(scene, "Play_Tock") + PostCount(scene, "Play_Tick"), 0);
  scene.Seconds(0.2);  // 10 s: the first step and the first sound, a tock
  EXPECT_FLOAT_EQ(obj.transform.Position().y, -0.25f);
  EXPECT_EQ(PostCount(scene, "Play_Tock"), 1);
  EXPECT_EQ(PostCount(scene, "Play_Tick"), 0);
  EXPECT_NEAR(AudioOf(scene).Parameter("Timer_Speed"), 1.45f, 1e-5);
  scene.Seconds(3.0);  // 13 s
  EXPECT_FLOAT_EQ(obj.transform.Position().y, -0.5f);
  EXPECT_NEAR(level.delay, 1.0f - 2 * 0.035f, 1e-5);
  // Tick and tock alternate, each after the delay current when the previous one sounded.
  auto posts = AudioOf(scene).Posted();
  std::vector<double> times;
  for (auto& p : posts)
    if (p.name == "Play_Tock" || p.name == "Play_Tick") times.push_back(p.gameTime);
  ASSERT_GE(times.size(), 3u);
  EXPECT_NEAR(times[1] - times[0], 0.965, 0.02);
  for (int i = 0; i < 40; ++i) level.Move();
  EXPECT_NEAR(level.delay, 0.09f, 0.01);  // floors just below 0.1
  EXPECT_LT(level.timerSpeed, 0);         // no lower bound
}

TEST(LevelTest, CrusherLevelLowersItsCrusherFromTimerSpeedOnePointThree) {
  TestScene scene;
  SceneObject& obj = scene.Create("crush");
  SceneObject& crusher = scene.Create("Crusher", &obj.transform);
  crusher.transform.SetLocalPosition({0, 3});
  auto& level = obj.Add<Level>();
  level.isCrush = true;
  level.isTimed = true;
  scene.Frames(1);
  EXPECT_EQ(PostCount(scene, "Play_Crusher"), 1);
  scene.Seconds(10.05);
  EXPECT_NEAR(crusher.transform.LocalPosition().y, 2.99f, 1e-4);  // the level itself stepped down too
  scene.Seconds(1.0);
  EXPECT_NEAR(crusher.transform.LocalPosition().y, 2.97f, 1e-4);
  // The timed step at 10 s started from 1.3, not 1.5.
  EXPECT_NEAR(level.timerSpeed, 1.3f - 0.05f - 3 * 0.005f, 1e-4);
  Destroy(&obj);
  scene.Frames(1);
  EXPECT_EQ(PostCount(scene, "Stop_Crusher"), 1);
  EXPECT_FLOAT_EQ(AudioOf(scene).Parameter("Timer_Speed"), 1.3f);
}

TEST(LevelTest, LimitLineReportsBricksOnlyAndOnlyWhenSomeoneListens) {
  RegisterListener();
  TestScene scene;
  SceneObject& line = scene.Create("line");
  line.Add<BoxCollider>().isTrigger = true;
  line.Get<BoxCollider>()->size = {6, 0.1f};
  auto& limit = line.Add<LevelLimitScript>();
  SceneObject& level = scene.Create("level");
  level.Add<Level>();
  level.transform.SetPosition({0, 1});
  SceneObject& brick = scene.Create("brick", &level.transform);
  brick.SetTag("Bricks");
  brick.Add<BoxCollider>().size = {1, 0.4f};
  SceneObject& ball = scene.Create("ball");
  ball.SetTag("Ball");
  ball.Add<BoxCollider>().size = {0.2f, 0.2f};
  ball.transform.SetPosition({-2, 1});
  scene.Frames(2);

  brick.transform.SetPosition({0, 0});  // nobody listens yet: silence
  scene.Frames(2);
  EXPECT_EQ(PostCount(scene, "Play_Lose_Ball"), 0);
  brick.transform.SetPosition({0, 1});
  scene.Frames(2);

  auto& listener = scene.Create("listener").Add<Listener>();
  limit.levelCollide.Subscribe(&listener, &Listener::Collided);
  ball.transform.SetPosition({-2, 0});  // not a brick
  brick.transform.SetPosition({0, 0});
  scene.Frames(2);
  EXPECT_EQ(listener.collided, 1);
  EXPECT_EQ(listener.last, level.Get<Level>());
  EXPECT_EQ(PostCount(scene, "Play_Lose_Ball"), 1);
}

}  // namespace
}  // namespace br::test
