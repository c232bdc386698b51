// The hazard behaviours' own rules on small scenes built in code, with real contacts and triggers:
// the crusher's sensor, the sprinkler's spray, the countdowns, the ocean cogs, the spawner and the
// damage effect. Second contact handlers sit after the brick's, as on every brick of the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/level.h"
#include "hazards/countdown.h"
#include "hazards/crusher.h"
#include "hazards/fire.h"
#include "hazards/ocean.h"
#include "hazards/spawner.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "play/brick_properties.h"
#include "support/audio_probe.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

// Subscriber for the crush events. It keeps how often it was called and with which level, so a
// test can check both the number of raises and that the right Level came along. `last` stays null
// until the first raise.
struct Tally {
  void Crushed(Level* l) {
    ++count;
    last = l;
  }
  int count = 0;
  Level* last = nullptr;
};

// BrickProperties goes on here, before the caller can add a behaviour of its own, so the brick
// counts a hit before a later handler such as Fire or Damage reads the count. The box is 0.4 high,
// which Hit relies on to start the ball clear of it.
SceneObject& MakeBrick(TestScene& scene, const std::string& name, Vec2 at, int maxDamage, Transform* parent = nullptr) {
  SceneObject& b = scene.Create(name, parent);
  b.SetTag("Bricks");
  b.transform.SetPosition(at);
  b.Add<BoxCollider>().size = {1.0f, 0.4f};
  b.Add<BrickProperties>().maxDamage = maxDamage;
  return b;
}

// With no gravity and no rotation the ball keeps the straight course Hit gives it. The tag decides
// how the target treats the contact: "Ball" for an ordinary hit, "projectiles" for a shot. It
// waits at (0, -4), below the targets.
SceneObject& MakeBall(TestScene& scene, const std::string& tag = "Ball") {
  SceneObject& ball = scene.Create("ball");
  ball.SetTag(tag);
  ball.transform.SetPosition({0, -4});
  Body& body = ball.Add<Body>();
  body.gravityScale = 0;
  body.fixedRotation = true;
  ball.Add<CircleCollider>().radius = 0.1f;
  return ball;
}

/// One real contact: the ball flies up into the target from just below and is put away after.
void Hit(TestScene& scene, SceneObject& ball, SceneObject& target) {
  Ref<SceneObject> shot = &ball;  // a projectile goes with its hit
  Vec2 at = target.transform.Position();
  // Half a unit below the target's centre leaves a gap before contact: a brick reaches 0.2 down
  // and the ball 0.1 up, so 0.2 remains. The 0.3 cog leaves 0.1. Starting apart makes the touch a
  // new contact rather than an overlap.
  ball.transform.SetPosition({at.x, at.y - 0.5f});
  ball.Get<Body>()->SetVelocity({0, 8});
  scene.Frames(6);
  if (!shot) return;
  // Put away and stopped, the ball is clear of the target, so the next Hit begins a fresh contact.
  // The extra frame lets the world take in the move.
  shot->transform.SetPosition({0, -4});
  shot->Get<Body>()->SetVelocity({0, 0});
  scene.Frames(1);
}

/// Sits after `Damage` on a brick and notes the emission rate each contact leaves, so that the
/// rate of the breaking hit can be read after the brick is gone.
class RateProbe : public Behaviour {
 public:
  std::vector<float>* seen = nullptr;
  void OnContact(const Contact&) override {
    if (Particles* ps = Get<Particles>(); ps && seen) seen->push_back(ps->rate);
  }
};

// The component type is registered through a static initialiser, so it happens on the first call
// alone, before the first Add. Call this after adding Damage, since the probe must run later on
// the same contact. `seen` is held by pointer and has to outlive the hits.
RateProbe& AddProbe(SceneObject& brick, std::vector<float>& seen) {
  static bool once = (ComponentRegistry().Add<RateProbe>("HazardTestRateProbe"), true);
  (void)once;
  RateProbe& probe = brick.Add<RateProbe>();
  probe.seen = &seen;
  return probe;
}

// ---- Crusher ------------------------------------------------------------------------------------

TEST(CrusherTest, RaisesOncePerBrickThatEntersAndOnlySquishesTheCat) {
  TestScene scene;
  SceneObject& root = scene.Create("Level");
  Level& level = root.Add<Level>();
  SceneObject& crusher = scene.Create("Crusher", &root.transform);
  crusher.transform.SetPosition({0, 3});
  // A trigger reports what enters it without pushing it, so the crusher can be set down right on
  // the cat or a brick.
  crusher.Add<BoxCollider>().isTrigger = true;
  Crusher& sensor = crusher.Add<Crusher>();
  Tally tally;
  sensor.LevelCrush.Subscribe(&tally, &Tally::Crushed);

  SceneObject& cat = scene.Create("Cat", &root.transform);
  cat.SetTag("Cat");
  cat.transform.SetPosition({0, 1});
  cat.Add<BoxCollider>().size = {0.4f, 0.4f};
  Animator& anim = cat.Add<Animator>();
  MakeBrick(scene, "left", {-2, 0}, 1, &root.transform);
  MakeBrick(scene, "right", {2, 0}, 1, &root.transform);
  // Untagged and with a collider: it can be entered like a brick, yet must raise nothing.
  SceneObject& scenery = scene.Create("scenery");
  scenery.transform.SetPosition({0, -2});
  scenery.Add<BoxCollider>();
  scene.Frames(2);

  // The crusher is moved by position, not by velocity, so each step overlaps one chosen object.
  // The frames that follow let the trigger see the entry.
  crusher.transform.SetPosition({0, 1});  // onto the cat
  scene.Frames(2);
  EXPECT_TRUE(anim.GetBool("Squish"));
  EXPECT_EQ(tally.count, 0);
  crusher.transform.SetPosition({-2, 0});
  scene.Frames(2);
  EXPECT_EQ(tally.count, 1);
  EXPECT_EQ(tally.last, &level);
  scene.Frames(3);  // staying on the same brick is not a new entry
  EXPECT_EQ(tally.count, 1);
  crusher.transform.SetPosition({2, 0});
  scene.Frames(2);
  EXPECT_EQ(tally.count, 2);
  crusher.transform.SetPosition({0, -2});
  scene.Frames(2);
  EXPECT_EQ(tally.count, 2);
  // Two posts match the two bricks entered; the cat and the scenery added none.
  EXPECT_EQ(PostCount(scene, "Try_Again", &crusher), 2);
}

// ---- Fire ------------------------------------------------------------------------------------------

struct SprinklerRig {
  // Fire is added after MakeBrick has put BrickProperties on, so it sees the hit already counted.
  // A maxDamage of 20 outlasts the eleven hits of the longest test. The members are references
  // into the scene, so the rig must not be used after it.
  explicit SprinklerRig(TestScene& scene)
      : brick(MakeBrick(scene, "Sprinkler", {0, 2}, 20)), spray(scene.Create("Spray")), ball(MakeBall(scene)) {
    sprayPs = &spray.Add<Particles>();
    fire = &brick.Add<Fire>();
    fire->sprinkler = &spray;
    scene.Frames(1);
  }
  SceneObject& brick;
  SceneObject& spray;
  SceneObject& ball;
  Particles* sprayPs;
  Fire* fire;
};

TEST(FireTest, SprayFollowsTheDamageAndItsBurstListStopsAtEightThenBurstZeroGrows) {
  TestScene scene;
  SprinklerRig rig(scene);
  // Eight hits fill the burst list and three more show what happens once it is full.
  for (int hit = 1; hit <= 11; ++hit) {
    SCOPED_TRACE(hit);
    Hit(scene, rig.ball, rig.brick);
    ASSERT_EQ(rig.brick.Get<BrickProperties>()->hitpoints, hit);
    // The brick's own handler counted the hit first.
    EXPECT_FLOAT_EQ(rig.sprayPs->rate, 5.f * hit);
    EXPECT_EQ(rig.sprayPs->bursts.size(), std::min<size_t>(hit, 8));
    EXPECT_EQ(rig.fire->Bursts().size(), std::min<size_t>(hit, 8));
    // Past eight hits the first burst takes all the growth, 30 a hit: after hit 11 it holds 30 +
    // 30 * 3 = 120, while the second stays at 30.
    EXPECT_EQ(rig.sprayPs->bursts[0].count, hit <= 8 ? 30 : 30 + 30 * (hit - 8));
    // After the first hit the list has one entry, so index 1 would be out of range.
    if (hit > 1) {
      EXPECT_EQ(rig.sprayPs->bursts[1].count, 30);
    }
    // Each hit leaves the brick 0.01 higher, 2.11 after the eleventh. Hit reads the position anew
    // each time, so its aim follows.
    EXPECT_NEAR(rig.brick.transform.Position().y, 2 + 0.01f * hit, 1e-4);
  }
}

TEST(FireTest, AProjectileBreakingTheSprinklerPutsTheFireOutWithoutSpray) {
  TestScene scene;
  SprinklerRig rig(scene);
  SceneObject& flames = scene.Create("Fire");
  Particles& flamePs = flames.Add<Particles>();
  FireBehaviour& fb = flames.Add<FireBehaviour>();
  rig.fire->FireParticles = &flames;
  rig.fire->fireBehaviour = &fb;
  SceneObject& group = scene.Create("group");
  // Starts at 4 so that the drop to 1 when the fire goes out can be seen.
  SceneObject& other = MakeBrick(scene, "other", {2, 3}, 4, &group.transform);
  rig.fire->bricks = &group;
  // Lowered from the rig's 20 so that a single shot breaks the sprinkler.
  rig.brick.Get<BrickProperties>()->maxDamage = 1;
  SceneObject& bolt = MakeBall(scene, "projectiles");
  scene.Frames(1);
  // Checked before the shot as well, or the later check that the call is gone would pass even if
  // it had never been scheduled.
  ASSERT_TRUE(fb.IsCallPending("TimerEnd"));
  Hit(scene, bolt, rig.brick);
  EXPECT_FALSE(fb.IsCallPending("TimerEnd"));
  EXPECT_TRUE(fb.IsCallPending("IncreaseFire"));  // the flames' growth goes on, unseen
  EXPECT_FALSE(flamePs.IsEmitting());
  EXPECT_EQ(rig.sprayPs->bursts.size(), 0u);
  EXPECT_EQ(other.Get<BrickProperties>()->maxDamage, 1);
}

struct CountdownCase {
  const char* start;
  const char* after3;  // three growth steps: at once, 1 s, 2 s
};

// "2" reaches 0 on the second step and stays there on the third. Spaces around a number are
// accepted and lost, so " 7 " becomes "4". Text with a stray letter, empty text and a number too
// large for a 32-bit int are left exactly as they were.
TEST(FireTest, CountdownStepsDownToZeroAndLeavesTextThatIsNoNumber) {
  for (CountdownCase c : {CountdownCase{"50", "47"}, CountdownCase{"2", "0"}, CountdownCase{"0", "0"},
                          CountdownCase{" 7 ", "4"}, CountdownCase{"abc", "abc"}, CountdownCase{"", ""},
                          CountdownCase{"9x", "9x"}, CountdownCase{"99999999999", "99999999999"}}) {
    SCOPED_TRACE(c.start);
    TestScene scene;
    SceneObject& flames = scene.Create("Fire");
    Particles& ps = flames.Add<Particles>();
    ps.rate = 10;
    ps.radius = 0.2f;
    Label& label = scene.Create("Countdown").Add<Label>();
    label.text = c.start;
    FireBehaviour& fb = flames.Add<FireBehaviour>();
    fb.countDown = &label;
    scene.Frames(1);
    // Just past the third step at 2 s and well short of the fourth at 3 s.
    scene.Seconds(2.05);
    EXPECT_EQ(label.Text(), c.after3);
    // Three steps of 5 take the rate from 10 to 25, and three of 0.05 take the radius from 0.2 to
    // 0.35.
    EXPECT_FLOAT_EQ(ps.rate, 25);  // growth happens whatever the label says
    EXPECT_NEAR(ps.radius, 0.35f, 1e-5);
    EXPECT_TRUE(fb.IsCallPending("IncreaseFire"));
    EXPECT_TRUE(fb.IsCallPending("TimerEnd"));
  }
}

TEST(FireTest, TheFireWinsAtFiftySecondsOnlyWithASubscriber) {
  TestScene scene;
  SceneObject& root = scene.Create("Level");
  Level& level = root.Add<Level>();
  // Placed under the root because the raised event is expected to carry the Level found there.
  SceneObject& flames = scene.Create("Fire", &root.transform);
  flames.Add<Particles>();
  FireBehaviour& fb = flames.Add<FireBehaviour>();
  Tally tally;
  fb.LevelCrush.Subscribe(&tally, &Tally::Crushed);
  scene.Frames(1);
  // The two waits bracket the fifty-second mark: nothing just before it, one raise just after.
  scene.Seconds(49.9);
  EXPECT_EQ(tally.count, 0);
  scene.Seconds(0.2);
  EXPECT_EQ(tally.count, 1);
  EXPECT_EQ(tally.last, &level);
}

// ---- Ocean ------------------------------------------------------------------------------------------

TEST(OceanTest, SinksEverySecondAfterTenAndRaisesAgainEachSecondWhileItLives) {
  TestScene scene;
  SceneObject& root = scene.Create("Level");
  Level& level = root.Add<Level>();
  SceneObject& water = scene.Create("Ocean", &root.transform);
  water.Add<BoxCollider>().isTrigger = true;
  WaterArea& area = water.Add<WaterArea>();
  area.surfaceLevel = 1;
  Label& label = scene.Create("Countdown").Add<Label>();
  // A start of 2 makes the count pass zero soon: 1 at 10 s, 0 at 11 s, -1 at 12 s. Reaching zero
  // raises nothing; going below it does.
  label.text = "2";
  OceanHandler& ocean = water.Add<OceanHandler>();
  ocean.countdown = &label;
  Tally tally;
  ocean.levelCrush.Subscribe(&tally, &Tally::Crushed);
  scene.Frames(1);
  scene.Seconds(9.9);
  EXPECT_EQ(label.Text(), "2");
  EXPECT_FLOAT_EQ(area.surfaceLevel, 1);
  scene.Seconds(1.1);  // 10 s and 11 s
  EXPECT_EQ(label.Text(), "0");
  EXPECT_EQ(tally.count, 0);
  scene.Seconds(1);  // 12 s: below zero
  EXPECT_EQ(label.Text(), "-1");
  EXPECT_EQ(tally.count, 1);
  EXPECT_EQ(tally.last, &level);
  EXPECT_EQ(PostCount(scene, "Game_Over", &water), 1);
  // The steps at 13 s and 14 s raise again, giving three in all.
  scene.Seconds(2);
  EXPECT_EQ(tally.count, 3);
  EXPECT_EQ(label.Text(), "-3");
  // Five steps, from 10 s to 14 s, lower the surface by 0.015 each: 1 - 0.075 = 0.925.
  EXPECT_NEAR(area.surfaceLevel, 1 - 5 * 0.015f, 1e-5);
  // Removing the ocean must end its repeating call; three more seconds would otherwise add three
  // raises.
  Destroy(&water);
  scene.Seconds(3);
  EXPECT_EQ(tally.count, 3);
}

// One hit on one cog. `startX` and `endX` are the platform's position before and after it, and
// `turn` is the cog's rotation in degrees, 0 where the hit is to be ignored.
struct CogCase {
  const char* name;
  const char* tag;  // of what hits the cog
  float startX;
  float endX;
  float turn;
};

// A left cog moves the platform by -0.2 and a right one by +0.1. The right-hand limit of 2.6 is
// tested before the move and the result is not clamped: from 2.56 the platform still goes to 2.66,
// but from 2.6 neither it nor the cog moves. "Cog LeftRight" acts as a left cog, while an unlisted
// name or a projectile does nothing.
TEST(OceanTest, CogHitsTurnTheCogAndMoveThePlatformByItsName) {
  for (CogCase c : {CogCase{"Cog Left", "Ball", 2.9f, 2.7f, 25}, CogCase{"Cog Right", "Ball", 2.5f, 2.6f, -25},
                    CogCase{"Cog Right", "Ball", 2.56f, 2.66f, -25}, CogCase{"Cog Right", "Ball", 2.6f, 2.6f, 0},
                    CogCase{"Cog LeftRight", "Ball", 0, -0.2f, 25}, CogCase{"Cog Middle", "Ball", 0, 0, 0},
                    CogCase{"Cog Left", "projectiles", 0, 0, 0}}) {
    SCOPED_TRACE(std::string(c.name) + " hit by " + c.tag + " at " + std::to_string(c.startX));
    TestScene scene;
    SceneObject& platform = scene.Create("Raft");
    platform.transform.SetPosition({c.startX, 4});
    SceneObject& cog = scene.Create(c.name);
    cog.transform.SetPosition({0, 1});
    cog.Add<CircleCollider>().radius = 0.3f;
    cog.Add<OceanCogs>().catPlatform = &platform;
    SceneObject& ball = MakeBall(scene, c.tag);
    scene.Frames(1);
    Hit(scene, ball, cog);
    EXPECT_NEAR(platform.transform.Position().x, c.endX, 1e-5);
    EXPECT_NEAR(platform.transform.Position().y, 4, 1e-5);
    EXPECT_NEAR(cog.transform.LocalRotation(), c.turn, 1e-4);
  }
}

TEST(OceanTest, EachCatEntryRaisesTheRescueAndTheCatFeelsEveryTouch) {
  TestScene scene;
  SceneObject& landing = scene.Create("Landing");
  landing.transform.SetPosition({-2, 0});
  landing.Add<BoxCollider>().isTrigger = true;
  RescueCatPlatform& dock = landing.Add<RescueCatPlatform>();
  // The rescue event passes no level, unlike the crush events, so Tally's handler does not fit it.
  struct Count {
    void Rescued() { ++n; }
    int n = 0;
  } count;
  dock.OnRescue.Subscribe(&count, &Count::Rescued);
  SceneObject& cat = scene.Create("Cat");
  cat.SetTag("Cat");
  cat.transform.SetPosition({2, 0});
  cat.Add<BoxCollider>().size = {0.4f, 0.4f};
  Animator& anim = cat.Add<Animator>();
  cat.Add<RescueCatBehaviour>().anim = &anim;
  // Has a collider but no "Cat" tag, so its entry must not count as a rescue.
  SceneObject& dog = scene.Create("Dog");
  dog.transform.SetPosition({2, 2});
  dog.Add<BoxCollider>().size = {0.4f, 0.4f};
  scene.Frames(1);
  dog.transform.SetPosition({-2, 0});
  scene.Frames(2);
  EXPECT_EQ(count.n, 0);
  for (int i = 1; i <= 2; ++i) {
    cat.transform.SetPosition({-2, 0});
    scene.Frames(2);
    EXPECT_EQ(count.n, i);
    // The cat has to leave before it can enter again; the second round shows that the landing does
    // not stop after one rescue.
    cat.transform.SetPosition({2, 0});
    scene.Frames(2);
  }
  // A ball resting on the cat holds "Hit"; it clears when the ball leaves.
  SceneObject& ball = MakeBall(scene);
  // Gravity keeps the ball pressed on the cat. The cat's top is at 0.2 and the ball's radius 0.1,
  // so from 0.35 it drops 0.05 and rests at 0.3.
  ball.Get<Body>()->gravityScale = 1;
  ball.transform.SetPosition({2, 0.35f});
  scene.Frames(10);
  EXPECT_TRUE(anim.GetBool("Hit"));
  ball.transform.SetPosition({0, -3});
  // Gravity and speed are both cleared so that the ball stays away and the contact really ends.
  ball.Get<Body>()->gravityScale = 0;
  ball.Get<Body>()->SetVelocity({0, 0});
  scene.Frames(3);
  EXPECT_FALSE(anim.GetBool("Hit"));
}

// ---- Spawner and damage effect -----------------------------------------------------------------------

TEST(SpawnerTest, MakesMaxBricksPlusOneCopiesAtItsStartingSpot) {
  // Zero is the edge case: the count is maxBricks + 1, so one copy still appears. Four gives five.
  for (int maxBricks : {0, 4}) {
    SCOPED_TRACE(maxBricks);
    TestScene scene;
    SceneObject& original = MakeBrick(scene, "Spawned", {5, 9}, 1);
    original.Add<SpriteView>().color = Color{0.2f, 0.4f, 0.6f, 1};
    SceneObject& hatch = scene.Create("Spawner");
    hatch.transform.SetPosition({1, 2});
    SpawnBricks& spawner = hatch.Add<SpawnBricks>();
    spawner.brick = &original;
    spawner.maxBricks = maxBricks;
    spawner.delay = 1;
    scene.Frames(2);
    EXPECT_EQ(spawner.Counter(), 1);  // the first copy comes at once
    hatch.transform.SetPosition({-1, -2});  // later copies still come at the starting spot
    // Copies come a second apart, so the last is due about maxBricks seconds after the first; the
    // rest of the wait would reveal one too many.
    scene.Seconds(maxBricks + 3);
    int copies = 0;
    // The template carries the same tag as its copies, so it is found too and has to be skipped.
    for (SceneObject* b : FindAllWithTag("Bricks")) {
      if (b == &original) continue;
      ++copies;
      EXPECT_NEAR(b->transform.Position().x, 1, 1e-5);
      EXPECT_NEAR(b->transform.Position().y, 2, 1e-5);
      int points = b->Get<BrickProperties>()->points;
      EXPECT_TRUE(points == 50 || points == 100) << points;
      EXPECT_FLOAT_EQ(b->Get<SpriteView>()->color.b, 0.6f);  // no random colour asked for
    }
    EXPECT_EQ(copies, maxBricks + 1);
    EXPECT_FALSE(spawner.IsCallPending("SpawnBrick"));
  }
}

TEST(SpawnerTest, RandomColoursAreBrightAndTheTemplateKeepsTheLastOne) {
  TestScene scene;
  SceneObject& original = MakeBrick(scene, "Spawned", {5, 9}, 1);
  SpriteView& view = original.Add<SpriteView>();
  SpawnBricks& spawner = scene.Create("Spawner").Add<SpawnBricks>();
  spawner.brick = &original;
  spawner.maxBricks = 5;
  spawner.delay = 0.5f;
  spawner.randomColour = true;
  scene.Frames(1);
  // Six copies at half-second steps are done after about 2.5 s.
  scene.Seconds(4);
  SceneObject* last = nullptr;
  for (SceneObject* b : FindAllWithTag("Bricks")) {
    if (b == &original) continue;
    Color c = b->Get<SpriteView>()->color;
    float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    EXPECT_GE(hi, 0.5f - 1e-4);
    EXPECT_NEAR(lo, 0, 1e-4);  // full saturation
    // Ends as the newest copy, which relies on the lookup listing objects in the order they were
    // made.
    last = b;
  }
  ASSERT_NE(last, nullptr);
  // The colour and the points are written to the template for each copy, so after the last one the
  // two agree.
  EXPECT_FLOAT_EQ(view.color.r, last->Get<SpriteView>()->color.r);
  EXPECT_EQ(original.Get<BrickProperties>()->points, last->Get<BrickProperties>()->points);
}

// The rates are 1.5 times the whole percentage of damage, cut down, not rounded. With maxDamage 3
// the first hit is 33%, giving 49.5, and the second 66%, giving 99. The limits themselves are
// excluded: with maxDamage 5 the first hit is exactly 20% and leaves the 7, and the breaking hit
// at 100% leaves the rate of the hit before.
struct DamageCase {
  int maxDamage;
  std::vector<float> rates;  // left after each ball hit, the breaking one included; the start rate is 7
};

TEST(DamageTest, EmissionFollowsTheShareOfDamageBetweenTwentyAndAHundredPercent) {
  for (const DamageCase& c : {DamageCase{3, {49.5f, 99, 99}}, DamageCase{5, {7, 60, 90, 120, 120}},
                              DamageCase{1, {7}}, DamageCase{4, {37.5f, 75, 112.5f, 112.5f}}, DamageCase{0, {7}}}) {
    SCOPED_TRACE(c.maxDamage);
    TestScene scene;
    SceneObject& brick = MakeBrick(scene, "Smoking", {0, 2}, c.maxDamage);
    brick.Add<Particles>().rate = 7;
    brick.Add<Damage>();
    std::vector<float> seen;
    // Added last, so it reads the rate after Damage has set it on the same contact.
    AddProbe(brick, seen);
    Ref<SceneObject> alive = &brick;
    SceneObject& ball = MakeBall(scene);
    scene.Frames(1);
    for (size_t i = 0; i < c.rates.size(); ++i) {
      // Hit uses `brick` by reference, so the test must stop here if the brick has already gone.
      ASSERT_TRUE(alive) << "broke early";
      Hit(scene, ball, brick);
    }
    EXPECT_EQ(seen, c.rates);
    EXPECT_FALSE(alive) << "the last hit breaks it";
  }
}

TEST(DamageTest, ProjectileHitsCountButLeaveTheEmissionAlone) {
  TestScene scene;
  SceneObject& steel = MakeBrick(scene, "Smoking", {0, 2}, 3);
  Particles& smoke = steel.Add<Particles>();
  steel.Add<Damage>();
  SceneObject& bolt = MakeBall(scene, "projectiles");
  scene.Frames(1);
  Hit(scene, bolt, steel);
  EXPECT_EQ(steel.Get<BrickProperties>()->hitpoints, 1);
  // No rate was set on these particles, so 0 means untouched; a ball's hit at 33% would have made
  // it 49.5.
  EXPECT_FLOAT_EQ(smoke.rate, 0);
}

// The countdown's last seconds beat: from 5 down to 0 the number swells and flushes the alarm
// colour at each whole second and settles over it; above 5, and once negative, it is as authored.
TEST(CountdownPulseTest, BeatsOnlyInTheLastFiveSeconds) {
  TestScene scene;
  SceneObject& o = scene.Create("Countdown");
  Label& label = o.Add<Label>();
  label.size = 0.5f;
  label.color = {0.4f, 0.8f, 1, 1};
  CountdownPulse& pulse = o.Add<CountdownPulse>();
  pulse.alarm = {1, 0, 0, 1};
  label.SetText("9");
  scene.Frames(3);
  EXPECT_FLOAT_EQ(label.size, 0.5f);
  for (const char* n : {"5", "3", "0"}) {
    SCOPED_TRACE(n);
    label.SetText(n);
    double t = Time::Now();
    // Waits until 0.02 s past the next whole second of game time: at 3.4 that is 0.62 s, landing
    // on 4.02, where the swell is still near its peak.
    scene.Seconds(std::ceil(t) - t + 0.02);  // just past a beat
    EXPECT_GT(label.size, 0.5f * 1.2f);
    // The authored red is 0.4 and the alarm's is 1, so above 0.8 the colour is well over halfway
    // to the alarm.
    EXPECT_GT(label.color.r, 0.8f);
    scene.Seconds(0.9);  // the end of that second
    EXPECT_LT(label.size, 0.5f * 1.05f);
  }
  // Comes straight after a beating "0", so it also shows that the authored size and colour are put
  // back exactly.
  label.SetText("-1");
  scene.Frames(1);
  EXPECT_FLOAT_EQ(label.size, 0.5f);
  EXPECT_FLOAT_EQ(label.color.r, 0.4f);
}

}  // namespace
}  // namespace br::test
