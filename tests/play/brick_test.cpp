// Bricks hit by real balls and projectiles: damage stages, releases, extra balls, the explosion's
// colour, the spiked and bomb blasts, teleports.
#include <map>

#include "engine/render/render_system.h"
#include "play/play_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

// Breaks, blasts and teleports through bricks with real contacts and checks what comes out:
// sprites, score, bonuses, extra balls, bursts, shaking and paddle effects. The tests mostly walk
// a table: a row sets up a brick, a ball or bullet is sent into it, the result is read, and the
// leftovers are destroyed before the next row. That clean-up matters, because objects are found
// again by tag or by component and counted. Objects that a hit may remove are followed through a
// Ref or an id taken beforehand.
std::vector<SceneObject*> Bonuses() {
  return FindAllWithTag("Collectible");
}

// Damage counts upwards from hitpoints until it reaches maxDamage. With 3/0 by 1 the brick stands
// at 1 and 2 and breaks at 3; with 3/1 by 2 the first hit already makes 3. The breaking hit shows
// sprite 1 in these rows, whatever stage came before it.
struct StageCase {
  int maxDamage, hitpoints, damage;
  std::vector<int> stages;  // sprite index after each hit; the last hit breaks the brick
};

TEST_F(PlayField, DamageStagesShowAndTheLastHitBreaks) {
  const StageCase cases[] = {
      {3, 0, 1, {1, 2, 1}},
      {2, 0, 1, {2, 1}},
      {3, 1, 2, {1}},  // damage at least what is left breaks at once
      {1, 0, 5, {1}},
  };
  const std::vector<std::string> sprites = {"brick_white_0.svg", "brick_white_1.svg", "brick_white_2.svg"};
  for (const StageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxDamage << "/" << c.hitpoints << " by " << c.damage);
    GameSetup::Score(gm(), 0);
    SceneObject& brick = Brick({0, 1});
    auto* props = brick.Get<BrickProperties>();
    props->maxDamage = c.maxDamage;
    props->hitpoints = c.hitpoints;
    // Taken before the first hit, because the list is still read after the hit that breaks the
    // brick.
    auto hits = brick.Add<ContactProbe>().hits;  // the look the brick has when it breaks
    Ref<SceneObject> alive(brick);
    for (size_t i = 0; i < c.stages.size(); ++i) {
      ASSERT_TRUE(HitFromBelow(brick, c.damage));
      ASSERT_EQ(hits->size(), i + 1);
      EXPECT_EQ(hits->back().sprite, sprites[c.stages[i]]) << "hit " << i + 1;
      // The brick's properties are read only after hits it survives; after the last one the brick
      // is on its way out.
      if (i + 1 < c.stages.size()) {
        EXPECT_TRUE(alive) << "hit " << i + 1;
        EXPECT_EQ(props->hitpoints, c.hitpoints + c.damage * static_cast<int>(i + 1));
      }
    }
    Step();
    EXPECT_FALSE(alive);
    // The score was set to 0 for this case, so 100 is this one brick, however many hits it took.
    // The field pads it to five digits.
    EXPECT_EQ(gm().Score(), 100);
    EXPECT_EQ(gm().scoreField->text, "00100");
  }
}

// The values serve as indices into looks and into the flag array below, so all three must keep the
// same order. It is also the order in which one hit releases several bonuses.
enum Kind { Gun, Life, Bomb, Spike };

// The two lists differ in order in the last row: the flags are set as spike, life, gun, bomb, yet
// the bonuses come out as gun, life, bomb, spike.
struct ReleaseCase {
  std::vector<Kind> flags;
  std::vector<Kind> released;  // per hit, in order
};

TEST_F(PlayField, EveryDropFlagReleasesItsBonusOnEveryHit) {
  const ReleaseCase cases[] = {
      {{Gun}, {Gun}},
      {{Life}, {Life}},
      {{Bomb}, {Bomb}},
      {{Spike}, {Spike}},
      {{Spike, Life, Gun, Bomb}, {Gun, Life, Bomb, Spike}},
  };
  const char* looks[] = {"bonus_gun.svg", "bonus_life.svg", "bonus_bomb.svg", "bonus_spike.svg"};
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.flags.size() == 1 ? looks[c.flags[0]] : "all four");
    SceneObject& brick = Brick({0.5f, 1});
    auto* props = brick.Get<BrickProperties>();
    // Enough to outlast both hits, since the second one has to release the bonuses again.
    props->maxDamage = 10;
    for (Kind k : c.flags) {
      bool* flag[] = {&props->dropGun, &props->dropLife, &props->dropBomb, &props->dropSpike};
      *flag[k] = true;
    }
    for (int hit = 0; hit < 2; ++hit) {
      ASSERT_TRUE(HitFromBelow(brick));
      auto bonuses = Bonuses();
      ASSERT_EQ(bonuses.size(), c.released.size() * (hit + 1));
      for (size_t i = 0; i < c.released.size(); ++i) {
        // The bonuses of the first hit are still in the scene, and the search is expected to list
        // older ones first. With all four flags, the bomb of the second hit is at 1 * 4 + 2 = 6
        // out of 8.
        SceneObject& bonus = *bonuses[hit * c.released.size() + i];
        auto* k = bonus.Get<Collectible>();
        Kind want = c.released[i];
        EXPECT_EQ(k->isGun, want == Gun);
        EXPECT_EQ(k->isLife, want == Life);
        EXPECT_EQ(k->isBomb, want == Bomb);
        EXPECT_EQ(k->isSpike, want == Spike);
        EXPECT_FALSE(k->isBolt);
        EXPECT_EQ(SpriteOf(bonus), looks[want]);
        if (hit == 1) continue;  // the first ones have started falling by now
        ExpectNear(P(bonus), {0.5f, 0}, 1e-4f);
      }
    }
    for (SceneObject* b : Bonuses()) Destroy(b);
    Destroy(&brick);
    Step();
  }
}

// Hits one brick 400 times and compares the counts of the four looks with an even split by a
// chi-squared sum. Counts of 110, 90, 105 and 95 would give (100 + 100 + 25 + 25) / 100 = 2.5, far
// below the limit of 16.27.
TEST_F(PlayField, RandomDropGivesTheFourKindsEvenly) {
  SceneObject& brick = Brick({0, 1});
  // High enough that the brick is still there after all the draws.
  brick.Get<BrickProperties>()->maxDamage = 1000000;
  brick.Get<BrickProperties>()->dropRandom = true;
  const int draws = 400;
  std::map<std::string, int> seen;
  for (int i = 0; i < draws; ++i) {
    ASSERT_TRUE(HitFromBelow(brick));
    auto bonuses = Bonuses();
    ASSERT_EQ(bonuses.size(), 1u);
    auto* k = bonuses[0]->Get<Collectible>();
    // The flags add up as 0 or 1, so a sum of 1 means exactly one kind was set.
    ASSERT_EQ(k->isGun + k->isLife + k->isBomb + k->isSpike, 1);
    std::string look = SpriteOf(*bonuses[0]);
    // The look matches the kind drawn.
    EXPECT_EQ(look, k->isLife   ? "bonus_life.svg"
                    : k->isBomb ? "bonus_bomb.svg"
                    : k->isGun  ? "bonus_gun.svg"
                                : "bonus_spike.svg");
    ++seen[look];
    // Removed before the next draw, which again expects to find a single bonus.
    Destroy(bonuses[0]);
  }
  // A kind that never came up has no entry in the map, and its term of (0 - 100)^2 / 100 = 100
  // would be missing from the sum. This has to be checked first.
  ASSERT_EQ(seen.size(), 4u);
  double chi2 = 0;
  for (auto& [look, n] : seen) chi2 += (n - draws / 4.0) * (n - draws / 4.0) / (draws / 4.0);
  EXPECT_LT(chi2, 16.27) << "3 degrees of freedom, p = 0.001";  // counts: life, bomb, gun, spike
}

struct ExtraBallCase {
  const char* what;
  bool ghost, isDouble;
  int instances;
  bool released;
  int instancesAfter;
};

// In the third row the ghost raises the count from 1 to 2, so the double then finds two balls
// counted and releases nothing: one extra ball, not two. The count is set directly and need not
// match the balls in the scene.
TEST_F(PlayField, ExtraBallsOnlyWhileAtMostOneBallIsCounted) {
  const ExtraBallCase cases[] = {
      {"ghost", true, false, 1, true, 2},
      {"double", false, true, 1, true, 2},
      {"ghost and double: the ghost comes first and fills the count", true, true, 1, true, 2},
      {"ghost with two balls", true, false, 2, false, 2},
      {"double with two balls", false, true, 2, false, 2},
  };
  gm().BallsLaunched();
  for (const ExtraBallCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameSetup::BallInstances(gm(), c.instances);
    SceneObject& brick = Brick({-1, 1});
    brick.Get<BrickProperties>()->maxDamage = 10;
    brick.Get<BrickProperties>()->dropGhost = c.ghost;
    brick.Get<BrickProperties>()->isDouble = c.isDouble;
    ASSERT_TRUE(HitFromBelow(brick));
    EXPECT_EQ(gm().BallInstances(), c.instancesAfter);
    std::vector<SceneObject*> extra;
    // The search can still return balls that are being destroyed; counting them would mix the ball
    // that made the hit with the released ones.
    for (SceneObject* b : FindAllWithTag("Ball"))
      if (!b->IsDestroying()) extra.push_back(b);
    ASSERT_EQ(extra.size(), c.released ? 1u : 0u);
    if (c.released) {
      SceneObject& ball = *extra[0];
      ExpectNear(P(ball), {-1, 0}, 1e-4f);
      EXPECT_TRUE(B(ball).isInPlay);
      EXPECT_EQ(B(ball).isGhost, c.ghost);
      EXPECT_EQ(B(ball).player.Get(), gm().Paddle.Get());
      EXPECT_EQ(ball.Get<ClampToScreen>()->mainCam.Get(), gm().mainCam.Get());
      // The release push shows in the velocity only after a physics step. On a mass of 1 for 0.02
      // s, -200 gives -4 and the floor's 100 gives +2, which leaves -2.
      Step();
      // (0, -200) in its own frame, with the speed floor's (0, 100) in the same step.
      ExpectNear(V(ball), {0, -2}, 1e-4f);
      Destroy(&ball);
    }
    Destroy(&brick);
    Step();
  }
}

TEST_F(PlayField, ExplosionTemplateTakesTheColourOfTheLastBrokenBrick) {
  SceneObject* tmpl = FindTemplate("Explosion");
  ASSERT_NE(tmpl, nullptr);
  // Two colours in turn show that the template is recoloured at each break and does not keep the
  // first colour.
  for (Color colour : {Color{0.2f, 0.4f, 0.6f, 1}, Color{0.9f, 0.1f, 0.3f, 1}}) {
    SceneObject& brick = Brick({0.8f, 1});
    brick.Get<SpriteView>()->color = colour;
    ASSERT_TRUE(HitFromBelow(brick));
    EXPECT_EQ(tmpl->Get<Particles>()->startColor, colour);
    std::vector<SceneObject*> bursts;
    for (Particles* p : FindAllComponents<Particles>())
      if (p->Object().Name() == "Explosion") bursts.push_back(&p->Object());
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->Get<Particles>()->startColor, colour);
    // Its shards are the brick's colour too (the flash stays white).
    SceneObject* shards = bursts[0]->FindChild("Shards");
    ASSERT_NE(shards, nullptr);
    EXPECT_EQ(shards->Get<Particles>()->shape, ParticleShape::Shard);
    EXPECT_EQ(shards->Get<Particles>()->startColor, colour);
    EXPECT_EQ(bursts[0]->FindChild("Flash")->Get<Particles>()->startColor, (Color{1, 1, 1, 0.9f}));
    ExpectNear(P(*bursts[0]), lastBallPosition, 1e-4f);  // where the ball was, not the brick
    // Otherwise the second colour's search would find two bursts.
    Destroy(bursts[0]);
    Step();
  }
}

struct SpikeCase {
  const char* hitName;
  const char* neighbourName;
  bool blast;
};

// The distances run from the hit brick's centre to the nearest edge of the other. A brick is 1 by
// 0.4, so the upper neighbour is at 0.45 - 0.2 = 0.25 and the one at the side at 1.2 - 0.5 = 0.7,
// outside the circle. A hit brick named PLatform breaks without a blast and scores its 100 once.
TEST_F(PlayField, SpikedBallBlastsTheBricksAroundScoringTheHitBricksPoints) {
  const SpikeCase cases[] = {
      {"Brick", "Brick", true},
      {"PLatform", "Brick", false},
      {"Brick", "PLatform", true},  // a platform inside the blast goes like any other
  };
  gm().BallsLaunched();
  for (const SpikeCase& c : cases) {
    SCOPED_TRACE(std::string(c.hitName) + " beside " + c.neighbourName);
    GameSetup::Score(gm(), 0);
    SceneObject& hit = Brick({0, 0});
    hit.SetName(c.hitName);
    SceneObject& inside = Brick({0, 0.45f});  // 0.25 from the centre: in the 0.5 circle
    inside.SetName(c.neighbourName);
    // The 500 points and the life drop would give the neighbour away if it broke in the ordinary
    // way: the score would be 700 instead of 300 and a bonus would be left behind.
    inside.Get<BrickProperties>()->points = 500;
    inside.Get<BrickProperties>()->dropLife = true;
    SceneObject& outside = Brick({1.2f, 0});  // 0.7 away
    Ref<SceneObject> insideAlive(inside), outsideAlive(outside);
    uint64_t hitId = hit.Id();
    ASSERT_TRUE(HitFromBelow(hit, 1, true));
    Step();
    EXPECT_EQ(Posted("Play_Explosion", hitId), c.blast ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(insideAlive), !c.blast);
    EXPECT_TRUE(outsideAlive);
    // Twice its own points (blast and break) and once more for the neighbour, at the hit brick's value.
    EXPECT_EQ(gm().Score(), c.blast ? 300 : 100);
    EXPECT_EQ(gm().scoreField->text, c.blast ? "00300" : "00100");
    EXPECT_TRUE(Bonuses().empty());  // a blasted brick's own releases do not run
    for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
    Step();
  }
}

TEST_F(PlayField, BombBlastRemovesNeighboursWithoutPointsAndDoesNotChain) {
  GameSetup::Score(gm(), 0);
  SceneObject& bomb = Brick({0, 0}, "BrickBomb");
  SceneObject& bombInBlast = Brick({0, 0.45f}, "BrickBomb");
  SceneObject& plainInBlast = Brick({0, 0.9f});        // 0.7 away: in the 0.8 circle
  // Tells a chain from a single blast: it is out of reach of the first bomb but within 0.8 of the
  // second, so it would be gone if the blasted bomb went off as well.
  SceneObject& onlyNearTheSecond = Brick({0, 1.35f});  // 1.15 from the first, 0.7 from the second
  Ref<SceneObject> second(bombInBlast), plain(plainInBlast), far(onlyNearTheSecond);
  uint64_t firstId = bomb.Id(), secondId = bombInBlast.Id();
  gm().BallsLaunched();
  ASSERT_TRUE(HitFromBelow(bomb));
  Step();
  EXPECT_EQ(Posted("Play_Explosion", firstId), 1);
  EXPECT_EQ(Posted("Play_Explosion", secondId), 0);
  EXPECT_FALSE(second);
  EXPECT_FALSE(plain);
  EXPECT_TRUE(far);
  EXPECT_EQ(gm().Score(), 200);  // the bomb's own points only
}

TEST_F(PlayField, BombBurstsAreBiggerAndShakeThePictureUnlessSwitchedOff) {
  RenderSystem* rs = RenderSystem::Current();
  ASSERT_NE(rs, nullptr);
  // The template's own count is the measure of a plain burst, read before any bomb goes off.
  int plainShards = FindTemplate("Explosion")->FindChild("Shards")->Get<Particles>()->bursts[0].count;
  gm().BallsLaunched();
  // The absent case has to come first, because nothing in this loop deletes the key once it has
  // been stored.
  for (int stored : {-1, 0, 1}) {  // absent, on, off
    SCOPED_TRACE(stored);
    if (stored >= 0) Prefs::SetInt("ScreenShake", stored);
    SceneObject& bomb = Brick({0, 0}, "BrickBomb");
    Brick({0, 0.45f});
    ASSERT_TRUE(HitFromBelow(bomb));
    // Read straight after the hit, before further steps let the shake die down.
    EXPECT_EQ(rs->ShakeAmplitude() > 0, stored != 1);
    std::vector<int> counts;
    // The template has a child named Shards too; it is left out so that only the bursts of this
    // blast are counted.
    for (Particles* p : FindAllComponents<Particles>())
      if (p->Object().Name() == "Shards" && p->Object().ParentObject() != FindTemplate("Explosion"))
        counts.push_back(p->bursts[0].count);
    ASSERT_EQ(counts.size(), 2u);  // the bomb's own burst and the blasted neighbour's
    for (int n : counts) EXPECT_GT(n, plainShards);
    for (int i = 0; i < 60; ++i) Step();  // the bursts play out and the shake dies away
    EXPECT_EQ(rs->ShakeAmplitude(), 0);
    EXPECT_TRUE(FindAllWithTag("Bricks").empty());
  }
}

// The picture shakes where the game has weight, and only there: a blast, a bomb caught on the
// paddle, a lost life; a plain hit, a broken plain brick, a caught life or an extra ball lost
// leave it still. The player's "ScreenShake" choice (absent shakes, 0 shakes, 1 never) holds for
// every one.
struct ShakeCase {
  const char* what;
  // Run three times, once for each stored choice, so it has to build what it needs anew on each
  // call.
  std::function<void()> act;
  bool shakes;
};

TEST_F(PlayField, OnlyTheHeavyBlowsShakeThePicture) {
  RenderSystem* rs = RenderSystem::Current();
  ASSERT_NE(rs, nullptr);
  // A failed ASSERT inside a lambda leaves only that lambda; the loop over the cases goes on.
  auto catchBonus = [&](bool bomb) {
    SceneObject& bonus = Bonus({0, -3.6f}, {0, -3});
    bonus.Get<Collectible>()->isBomb = bomb;
    bonus.Get<Collectible>()->isLife = !bomb;
    Ref<SceneObject> alive(bonus);
    ASSERT_TRUE(StepUntil([&] { return !alive; }, 40));
  };
  // Only one ball is really there; the number passed in decides whether the game takes it for the
  // last one (1) or for an extra (2).
  auto loseBall = [&](int ballsCounted) {
    GameSetup::BallInstances(gm(), ballsCounted);
    gm().BallsLaunched();
    SceneObject& ball = Ball({0, -5.2f}, {0, -4});
    Ref<SceneObject> alive(ball);
    // An extra ball is destroyed, while the last one stays and goes back to waiting, so either
    // ends the wait. The Ref is tested first, so a ball that has gone is not looked into.
    ASSERT_TRUE(StepUntil([&] { return !alive || !B(ball).isInPlay; }, 10));
    if (alive) Destroy(&ball);
  };
  const ShakeCase cases[] = {
      {"a plain hit", [&] {
         SceneObject& b = Brick({0, 0});
         b.Get<BrickProperties>()->maxDamage = 3;
         ASSERT_TRUE(HitFromBelow(b));
         Destroy(&b);
       }, false},
      {"a plain brick broken", [&] { ASSERT_TRUE(HitFromBelow(Brick({0, 0}))); }, false},
      {"a bomb brick's blast", [&] {
         SceneObject& bomb = Brick({0, 0}, "BrickBomb");
         Brick({0, 0.45f});
         ASSERT_TRUE(HitFromBelow(bomb));
       }, true},
      {"a spiked ball's blast", [&] {
         SceneObject& b = Brick({0, 0});
         Brick({0.5f, 0});
         ASSERT_TRUE(HitFromBelow(b, 1, true));
       }, true},
      {"a bomb caught", [&] { catchBonus(true); }, true},
      {"a life caught", [&] { catchBonus(false); }, false},
      {"the last ball lost", [&] { loseBall(1); }, true},
      {"an extra ball lost", [&] { loseBall(2); }, false},
      {"a brick at the limit line", [&] {
         SceneObject& b = Brick({0, -2.6f});
         b.transform.SetPosition({0, -2.9f});  // moved into the line, as a lowered level would be
         Step(2);
       }, true},
  };
  for (const ShakeCase& c : cases) {
    for (int stored : {-1, 0, 1}) {  // absent, on, off
      SCOPED_TRACE(std::string(c.what) + ", stored " + std::to_string(stored));
      // The absent case comes round again for each row, after the row before has stored 1, so the
      // key must be deleted here.
      if (stored < 0)
        Prefs::DeleteKey("ScreenShake");
      else
        Prefs::SetInt("ScreenShake", stored);
      // Set again for each run, so that a caught bomb or a lost ball does not use up the last
      // life.
      GameSetup::Lives(gm(), 5);
      for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
      Step(60);  // anything still shaking has come to rest
      // Starting from rest means that any shake seen after act was caused by act.
      ASSERT_EQ(rs->ShakeAmplitude(), 0);
      c.act();
      EXPECT_EQ(rs->ShakeAmplitude() > 0, c.shakes && stored != 1);
      GameManager::DestroyLevels();  // a lost life at the line loads the level again
      for (SceneObject* b : FindAllWithTag("Ball")) Destroy(b);
      Step();
    }
  }
}

struct EffectCase {
  const char* what;
  bool sticky, shrink, expand, breaks;
  bool ballSticky;  // before the hit
  bool stickyAfter, shrunkAfter;
};

// Checks the state right after the contact: the stickiness is read from the ball, the shrinking
// from the paddle's animator. When a brick both shrinks and expands, the expanding wins.
TEST_F(PlayField, BrickEffectsOnTheBallAndThePaddle) {
  const EffectCase cases[] = {
      {"sticky brick makes the ball sticky", true, false, false, false, false, true, false},
      {"breaking a plain brick ends the stickiness", false, false, false, true, true, false, false},
      {"a plain hit that does not break keeps it", false, false, false, false, true, true, false},
      {"shrink", false, true, false, false, false, false, true},
      {"shrink and expand: unshrunk", false, true, true, false, false, false, false},
  };
  gm().BallsLaunched();
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The paddle lives on from case to case, so a shrink from an earlier row has to be undone.
    Player().animator->SetBool("Shrunk", false);
    SceneObject& brick = Brick({0, 1});
    auto* props = brick.Get<BrickProperties>();
    props->isSticky = c.sticky;
    props->isShrink = c.shrink;
    props->isExpand = c.expand;
    // One damage breaks the brick at 1 and leaves it standing at 10, which is what separates the
    // second row from the third.
    props->maxDamage = c.breaks ? 1 : 10;
    // Sent by hand because its stickiness must be set before the hit and read after it. Its top is
    // at 0.75, just under the brick's lower edge at 0.8.
    SceneObject& ball = Ball({0, 0.65f}, {0, 6});
    B(ball).isSticky = c.ballSticky;
    auto& probe = ball.Add<ContactProbe>();
    ASSERT_TRUE(StepUntil([&] { return probe.Touched("Brick"); }, 10));
    EXPECT_EQ(B(ball).isSticky, c.stickyAfter);
    EXPECT_EQ(Player().animator->GetBool("Shrunk"), c.shrunkAfter);
    Destroy(&ball);
    for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
    Step();
  }
}

struct TeleportCase {
  std::vector<Vec2> exits;
};

// Covers one exit, none and two. With two, the ball ends at the exit created last, but it gets the
// sideways push from both: -0.8 instead of -0.4.
TEST_F(PlayField, EntryBrickMovesTheBallToTheLastExit) {
  gm().BallsLaunched();
  for (const TeleportCase& c :
       {TeleportCase{{{1.5f, 2}}}, TeleportCase{{}}, TeleportCase{{{-1.5f, 2.5f}, {1.2f, 1.8f}}}}) {
    SCOPED_TRACE(c.exits.size());
    SceneObject& entry = Brick({0, 0}, "BrickEntry");
    for (Vec2 at : c.exits) Brick(at, "BrickExit");
    SceneObject& ball = Ball({0, -0.35f}, {0, 6});
    auto& probe = ball.Add<ContactProbe>();
    ASSERT_TRUE(StepUntil([&] { return probe.Touched("BrickEntry"); }, 10));
    if (c.exits.empty()) {
      EXPECT_NEAR(P(ball).x, 0, 1e-4);
      // Without an exit the ball stays under the entry brick, whose lower edge is at -0.2; with a
      // half-size of 0.1 its centre is near -0.3 at the contact.
      EXPECT_LT(P(ball).y, -0.25f);
    } else {
      Vec2 last = c.exits.back();
      // 0.3 is half a brick's height (0.2) plus the ball's half-size (0.1), so the ball lands
      // right on the exit's top.
      ExpectNear(P(ball), {last.x, last.y + 0.3f}, 1e-4f);
      Vec2 v0 = V(ball);
      Step();
      // (-20, 20) once per exit; the x part is untouched by the bounce off the exit's top.
      EXPECT_NEAR(V(ball).x - v0.x, -0.4f * c.exits.size(), 1e-4);
    }
    // The entry brick takes its one damage like any other hit, whether or not the ball was moved.
    EXPECT_EQ(entry.Get<BrickProperties>()->hitpoints, 1);
    Destroy(&ball);
    for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
    Step();
  }
}

// Fires two bullets one after the other at the same brick, which survives both, so the damage and
// the sprite can be followed from 1 to 2.
TEST_F(PlayField, ProjectileAddsOneDamageAndIsRemoved) {
  SceneObject& brick = Brick({0, 1}, "BrickSteel");
  for (int shot = 1; shot <= 2; ++shot) {
    SceneObject& bullet = Copy("Bullet", {0, 0.5f});
    bullet.Get<Body>()->SetVelocity({0, 6});
    Ref<SceneObject> alive(bullet);
    // Kept for the sound check, which comes after the bullet has been removed.
    uint64_t id = bullet.Id();
    ASSERT_TRUE(StepUntil([&] { return brick.Get<BrickProperties>()->hitpoints == shot; }, 10));
    EXPECT_FALSE(alive);  // removed at the end of the frame of its hit
    EXPECT_EQ(Posted("Ball_Hit", id), 1);
    EXPECT_EQ(SpriteOf(brick), shot == 1 ? "brick_steel_1.svg" : "brick_steel_2.svg");
  }
  EXPECT_EQ(brick.Get<BrickProperties>()->hitpoints, 2);
}

}  // namespace
}  // namespace br::test
