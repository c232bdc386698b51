// The ball: its speed band, the held position over the paddle, losing balls at the bottom, the
// audio material of each bounce.
#include <cmath>

#include "play/play_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

struct BandCase {
  const char* what;
  Vec2 v0;
  bool playing;
  Vec2 after;  // velocity after one physics step
};

TEST_F(PlayField, SpeedStaysInTheBandOnlyWhileTheGameIsPlaying) {
  const Vec2 fast{12, 5};  // 13 > 9
  const Vec2 fastDown{-3, -8.5f};
  const float k = 9.0f / std::sqrt(3 * 3 + 8.5f * 8.5f);
  const BandCase cases[] = {
      {"too fast: exactly the ceiling, same direction", fast, true, fast * (9.0f / 13)},
      {"too fast, downwards", fastDown, true, fastDown * k},
      // (0, 100) on a mass of 1 for 0.02 s, whatever the direction.
      {"too slow sideways", {1, 0}, true, {1, 2}},
      {"too slow downwards", {0, -3}, true, {0, -1}},
      {"in the band", {3, -3}, true, {3, -3}},
      // After a sticky catch the other balls fly on without the band.
      {"not playing: too fast", fast, false, fast},
      {"not playing: too slow", {1, 0}, false, {1, 0}},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameSetup::Playing(gm(), c.playing);
    SceneObject& ball = Ball({0, 0}, c.v0);
    Step();
    ExpectNear(V(ball), c.after, 1e-4f);
    Destroy(&ball);
    Step();
  }
  // A slow ball keeps getting the push every step until it reaches the floor.
  gm().BallsLaunched();
  SceneObject& ball = Ball({0, 0}, {1, 0});
  Step(2);
  ExpectNear(V(ball), {1, 4}, 1e-4f);
  Step();
  ExpectNear(V(ball), {1, 4}, 1e-4f);
}

TEST_F(PlayField, WaitingBallSitsOverThePaddleAndFollowsItOnlyWhileNotPlaying) {
  SceneObject& ball = Ball({1, 1}, {0, 0}, false);
  Step();
  Vec2 paddle = P(Paddle());
  ExpectNear(P(ball), {paddle.x, paddle.y + 0.3f}, 1e-4f);  // 1.5 heights of a 0.2 ball
  Paddle().transform.SetPosition({1.5f, paddle.y});
  Step();
  ExpectNear(P(ball), {1.5f, paddle.y + 0.3f}, 1e-4f);

  gm().BallsLaunched();  // another ball is in flight
  Paddle().transform.SetPosition({-1, paddle.y});
  Step(3);
  ExpectNear(P(ball), {1.5f, paddle.y + 0.3f}, 1e-4f);
}

TEST_F(PlayField, FirstOfTwoLostBallsGoesWithoutALifeTheLastCostsOne) {
  GameSetup::BallInstances(gm(), 2);
  gm().BallsLaunched();
  SceneObject& first = Ball({-1, -5.2f}, {0, -4});
  SceneObject& second = Ball({1, 0}, {0, 5});
  uint64_t firstId = first.Id();
  Step(3);
  EXPECT_EQ(FindAllWithTag("Ball").size(), 1u);
  EXPECT_EQ(gm().BallInstances(), 1);
  EXPECT_EQ(gm().CurrentLives(), 3);
  EXPECT_EQ(Posted("Play_Lose_Ball", firstId), 1);
  EXPECT_TRUE(gm().IsPlaying());

  second.transform.SetPosition({1, -5.2f});
  second.Get<Body>()->SetVelocity({0, -4});
  Step(2);
  EXPECT_EQ(gm().CurrentLives(), 2);
  EXPECT_EQ(LifeIcons(), 1);
  EXPECT_EQ(Posted("Play_Lose_Ball", second.Id()), 1);
  EXPECT_FALSE(B(second).isInPlay);
  EXPECT_FALSE(gm().IsPlaying());
  ExpectNear(V(second), {0, 0}, 1e-6f);
  Step();
  Vec2 paddle = P(Paddle());
  ExpectNear(P(second), {paddle.x, paddle.y + 0.3f}, 1e-4f);
}

struct MaterialCase {
  const char* tag;
  const char* name;
  bool inPlay;
  const char* material;  // "" for never set
};

TEST_F(PlayField, MaterialSwitchFollowsTheTagOfWhatTheBallHits) {
  const MaterialCase cases[] = {
      {"Walls", "Side", true, "Wall"},
      {"Top", "Roof", true, "Wall"},
      {"Player", "Pad", true, "Paddle"},
      {"Propeller", "Fan", true, "Propeller"},
      {"Cogs", "Gear", true, "Cogs"},
      {"Bucket", "Pail", true, "Cogs"},
      {"Bricks", "Cog Right", true, "Cogs"},
      {"Bricks", "Brick", true, "Brick"},
      {"Untagged", "Post", true, "Propeller"},  // unknown tags leave the last value (set below)
      {"Walls", "Side", false, ""},             // a waiting ball is silent
  };
  gm().BallsLaunched();  // so that the waiting ball is not held on the paddle
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.name + (c.inPlay ? "" : " waiting"));
    Vec2 at{0, 1};
    SceneObject* target = nullptr;
    if (std::string(c.tag) == "Bricks") {
      target = &Brick(at);
      target->Get<BrickProperties>()->maxDamage = 10;
      target->SetName(c.name);
    } else {
      target = &Box(c.name, c.tag, at, {1, 0.4f});
    }
    SceneObject& ball = Ball({0, 0.45f}, {0, 6}, c.inPlay);
    auto& probe = ball.Add<ContactProbe>();
    if (std::string(c.tag) == "Untagged") Audio().SetSwitch("Material", "Propeller", &ball);
    ASSERT_TRUE(StepUntil([&] { return probe.Touched(c.name); }, 20));
    EXPECT_EQ(Audio().Switch("Material", &ball), c.material);
    EXPECT_EQ(Posted("Ball_Collision", ball.Id()), c.inPlay ? 1 : 0);
    Destroy(&ball);
    Destroy(target);
    Step();
  }
}

TEST_F(PlayField, LosingTheLastBallClearsSpikeGhostAndGuns) {
  gm().BallsLaunched();
  SceneObject& ball = Ball({0, 0}, {0, 5});
  B(ball).isSpiked = true;
  B(ball).isGhost = true;
  gm().GunsArmed();
  Paddle().FindChild("Gun Left")->SetActive(true);
  Paddle().FindChild("Gun Right")->SetActive(true);
  Player().CallRepeating("Shoot", 0.5f, 0.2f);
  Step(20);
  ASSERT_NE(ball.Get<SpriteView>()->color, Color::White());  // pulsing
  Particles& trail = *ball.Get<Particles>();
  const Color plainTrail = FindTemplate("Ball")->Get<Particles>()->startColor;
  EXPECT_NE(trail.startColor, plainTrail);  // tinted
  EXPECT_TRUE(ball.FindChild("Spikes")->ActiveSelf());

  ball.transform.SetPosition({0, -5.2f});
  ball.Get<Body>()->SetVelocity({0, -4});
  Step(2);
  EXPECT_FALSE(B(ball).isSpiked);
  EXPECT_FALSE(B(ball).isGhost);
  EXPECT_EQ(ball.Get<SpriteView>()->color, Color::White());
  EXPECT_EQ(Audio().State("Ball_State"), "Regular");
  EXPECT_EQ(gm().CurrentLives(), 2);
  EXPECT_FALSE(gm().isShooting());
  EXPECT_FALSE(Paddle().FindChild("Gun Left")->ActiveSelf());
  EXPECT_FALSE(Paddle().FindChild("Gun Right")->ActiveSelf());
  EXPECT_FALSE(Player().IsCallPending("Shoot"));
  Step(30);
  EXPECT_EQ(ball.Get<SpriteView>()->color, Color::White());
  EXPECT_EQ(Posted("Fire_Gun"), 0);
  // What is only drawn goes with the states: the spike ring away, the trail in its own colour.
  EXPECT_FALSE(ball.FindChild("Spikes")->ActiveSelf());
  EXPECT_EQ(trail.startColor, plainTrail);
}

}  // namespace
}  // namespace br::test
