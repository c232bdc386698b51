// The match as the manager runs it, with the real scene: the start, the life icons, the bricks
// added to the opponent, the end and its winner, the advertisements, and scene data that breaks
// what the duel relies on.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "duel_fixture.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

// Record i, ball i and paddle i belong together, with index 1 being the top player. The same test
// then loads a second scene to cover the muted start.
TEST_F(Duel, StartGivesEachPaddleABallARecordBothLevelsAndTheMusic) {
  ASSERT_EQ(gm().currentLives.size(), 2u);
  ASSERT_EQ(gm().selectedBalls.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SceneObject& paddle = *gm().Paddles[i];
    PlayerStore& r = gm().currentLives[i];
    bool top = i == 1;
    EXPECT_EQ(r.Player.Get(), &paddle);
    EXPECT_EQ(r.CurrentLives, 3);
    EXPECT_EQ(r.Score, 0);
    EXPECT_EQ(r.LifeCounter.Get(), (top ? gm().lifeCounterTopDisplay : gm().lifeCounterDisplay).Get());
    EXPECT_EQ(r.ScoreField.Get(), (top ? gm().scoreFieldTop : gm().scoreField).Get());
    // The first ball is held on its paddle: 1.5 ball heights off it, 0.59 nearer for the top one.
    SceneObject& ball = *gm().selectedBalls[i].Ball;
    EXPECT_EQ(gm().selectedBalls[i].Paddle.Get(), &paddle);
    // y grows upward, so 0.3 - 0.59 = -0.29 puts the top player's ball below its paddle, on the
    // field side, as 0.3 puts the other above its own.
    ExpectNear(P(ball), {P(paddle).x, P(paddle).y + (top ? 0.3f - 0.59f : 0.3f)}, 1e-4f, paddle.Name());
  }
  EXPECT_EQ(Alive("Levels"), 1);
  EXPECT_EQ(Alive("LevelTop"), 1);
  // Checking the front of the list pins the order as well: stopping the old music has to be the
  // first event posted, or it could silence the theme that follows.
  EXPECT_EQ(PostedNames(*scene).front(), "Music_Stop");
  EXPECT_EQ(Posted("Play_Themes"), 1);  // "Music" absent counts as on

  // Music off: no theme.
  scene.reset();
  // The old scene was reset first because plain assignment would construct the new scene while the
  // old one still exists.
  scene = std::make_unique<TestScene>();
  // Must be stored before Load, since the choice of theme is made while the match starts. The
  // stored 1 is the muted value.
  Prefs::SetInt("Music", 1);
  scene->Load("MultiPlayer");
  Step();
  EXPECT_EQ(Posted("Play_Themes"), 0);
}

TEST_F(Duel, LifeIconsShowOneFewerThanTheLives) {
  struct Case {
    int lives, icons;
  } cases[] = {{1, 0}, {3, 2}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lives);
    for (PlayerStore& r : gm().currentLives) r.CurrentLives = c.lives;
    gm().InitLifeDisplay();
    Step();
    for (PlayerStore& r : gm().currentLives) {
      std::vector<Vec2> icons;
      // Icons from the preceding case can still hang under the container while they are being
      // destroyed, so the bare child count may be too high.
      for (int i = 0; i < r.LifeCounter->ChildCount(); ++i)
        if (!r.LifeCounter->Child(i)->IsDestroying())
          icons.push_back(r.LifeCounter->Child(i)->Get<UiRect>()->ReferencePivot());
      ASSERT_EQ(static_cast<int>(icons.size()), c.icons);
      Vec2 box = r.LifeCounter->Get<UiRect>()->ReferencePivot();
      // Starting from box.x makes the container's x count again for each bottom icon. With a
      // container at x = 10 the icons stand at 10 + 10 + 44 = 64 and 10 + 64 + 44 = 118, so they
      // are 44 apart only when the container is at 0.
      float previous = box.x;
      for (int i = 0; i < c.icons; ++i) {
        // Top: 88, 132, ... left of the container; bottom: container x + the previous x + 44.
        float x = GameManagerMP::IsTop(r.Player.Get()) ? box.x - (44.f * (i + 1) + 44.f) : box.x + previous + 44.f;
        EXPECT_NEAR(icons[i].x, x, 0.01f);
        EXPECT_NEAR(icons[i].y, box.y, 0.01f);
        previous = icons[i].x;
      }
    }
  }
}

TEST_F(Duel, TheHigherScoreWinsAndATieGoesToPlayerTwo) {
  struct Case {
    int p1, p2;
    const char* winner;
    const char* shown1;
    const char* shown2;
  } cases[] = {{0, 0, "Player 2 Wins!", "00000", "00000"},
               {300, 300, "Player 2 Wins!", "00300", "00300"},
               {500, 200, "Player 1 Wins!", "00500", "00200"},
               {7, 123456, "Player 2 Wins!", "00007", "123456"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.winner + std::string(" ") + c.shown1);
    // Each case needs a fresh match: EndGame stops time, empties selectedBalls and removes the
    // levels.
    SetUp();
    Rec(Bottom()).Score = c.p1;
    Rec(Top()).Score = c.p2;
    gm().EndGame();
    EXPECT_EQ(Time::Scale(), 0);
    EXPECT_EQ(Posted("Game_Over", &gm().Object()), 1);
    EXPECT_EQ(gm().winner->text, c.winner);
    EXPECT_EQ(gm().winnerTop->text, c.winner);  // the top player's half reads the same
    // Five digits is a minimum width, not a limit: 7 reads 00007, while 123456 keeps all six
    // digits.
    EXPECT_EQ(gm().p1Score->text, c.shown1);
    EXPECT_EQ(gm().p2Score->text, c.shown2);
    EXPECT_TRUE(gm().gameOver->IsActive());
    EXPECT_TRUE(gm().selectedBalls.empty());
    // Destruction is not complete when EndGame returns, so the tags are counted only after a step.
    Step();
    for (const char* tag : {"Ball", "Bricks", "Levels", "LevelTop", "Collectible"}) EXPECT_EQ(Alive(tag), 0) << tag;
    // The records keep the final scores; nothing loads a further level.
    EXPECT_EQ(Rec(Bottom()).Score, c.p1);
    // Time has to run again for this check to mean something: at scale 0 a delayed level load
    // could stay pending and go unnoticed.
    Time::SetScale(1);
    Step(30);
    EXPECT_EQ(Alive("Levels"), 0);
  }
}

// Bricks stand 1.05 apart from -2.1 to 2.1. After 1.05 comes 2.1 in the same row; after 2.1 the
// row is full, so the next brick starts at the other end, 0.2 further from the middle. The top
// side runs mirrored: a last brick at local 2.1 gives a new one at world x 2.1.
TEST_F(Duel, AddedBricksFollowTheLastBrickOfTheOpponentsLevelAndWrapTheRow) {
  EmptyField();
  SceneObject* tmpl = FindTemplate("AddedBrickMP");
  struct Case {
    bool top;       // whose level gains the brick
    float lastX;    // the last brick's local x (its level root sits at x = 0)
    Vec2 expected;  // the added brick's world position
  } cases[] = {{false, 1.05f, {2.1f, -1.f}},
               {false, 2.1f, {-2.1f, -1.2f}},
               {true, -1.05f, {0.f, 1.f}},
               {true, 2.1f, {2.1f, 1.2f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.top ? "top " : "bottom ") + std::to_string(c.lastX));
    // The preceding case's level must be gone before the next root is made, so that AddBrick can
    // find only the new one.
    GameManagerMP::DestroyLevels();
    Step();
    SceneObject& level = LevelRoot(c.top, {0, c.top ? 1.f : -1.f});
    SceneObject& last = Copy("BrickMP", {}, 0, &level.transform);
    last.transform.SetLocalPosition({c.lastX, 0});
    // The argument is the paddle of the player who earned the brick, not the one who receives it:
    // passing Bottom() fills the top level.
    gm().AddBrick(c.top ? &Bottom() : &Top());
    ASSERT_EQ(level.ChildCount(), 2);
    SceneObject& added = *level.Child(1);
    ExpectNear(P(added), c.expected, 1e-4f);
    EXPECT_TRUE(added.HasTag("Bricks"));
    // Adding 360 before the modulo folds -180 onto 180, so either sign of the half turn passes.
    EXPECT_NEAR(std::fmod(added.transform.Rotation() + 360.f, 360.f), c.top ? 180.f : 0.f, 1e-3f);
    // The colour follows the level it goes to, and the template keeps it.
    Color want = c.top ? Color{0.6963f, 1, 0, 1} : Color{0, 0.6487f, 1, 1};
    // AddBrick leaves its colour on the shared template, so every call has to set the colour anew,
    // or a bottom brick would inherit the top one's.
    for (const SpriteView* v : {added.Get<SpriteView>(), tmpl->Get<SpriteView>()}) {
      EXPECT_NEAR(v->color.r, want.r, 1e-4f);
      EXPECT_NEAR(v->color.g, want.g, 1e-4f);
      EXPECT_NEAR(v->color.b, want.b, 1e-4f);
    }
  }
  // No level of the opponent: nothing is added, nothing breaks.
  GameManagerMP::DestroyLevels();
  Step();
  gm().AddBrick(&Top());
  EXPECT_EQ(Alive("Bricks"), 0);
}

TEST_F(Duel, AddedBrickKindsSetOneFlagAndIconEachAndKindSixClearsThemAll) {
  EmptyField();
  SceneObject& level = LevelRoot(false);
  // AddBrick places a new brick relative to the level's last one, so the level is given one to
  // start from.
  Copy("BrickMP", {-2.1f, 0}, 0, &level.transform);
  // The template holds flags of its own so that kind 6 can be seen to clear them.
  auto* tp = FindTemplate("AddedBrickMP")->Get<BrickPropertiesMP>();
  tp->isGhost = tp->isDouble = true;
  const std::string plainIcon = FindTemplate("AddedBrickMP")->FindChild("icon")->Get<SpriteView>()->sprite.Name();
  const char* icons[] = {"duel_ghost.svg", "duel_shrink.svg", "duel_add.svg", "duel_bomb.svg", "duel_double.svg"};
  int seen[7] = {};
  // The caller cannot choose the kind, so the test draws until all six have turned up. If they are
  // equally likely, one given kind stays away for 60 draws with a chance of (5/6)^60, about 1 in
  // 56,000.
  for (int i = 0; i < 60; ++i) {
    gm().AddBrick(&Top());
    SceneObject& b = *level.Child(level.ChildCount() - 1);
    auto* p = b.Get<BrickPropertiesMP>();
    bool flags[] = {p->isGhost, p->isShrink, p->isAddBricks, p->dropBomb, p->isDouble};
    int on = 0;
    for (bool f : flags) on += f;
    std::string icon = b.FindChild("icon")->Get<SpriteView>()->sprite.Name();
    if (on == 0) {
      // Unlike the colour, an icon must not stick to the template, or a kind 6 brick would show
      // the icon of an earlier draw.
      EXPECT_EQ(icon, plainIcon);
      ++seen[6];
    } else if (icon == plainIcon) {
      ADD_FAILURE() << "a flagged brick kept the plain icon";
    } else {
      // Kinds 1 to 5 set their own flag; the template's other flags stay (here ghost and double).
      int kind = -1;
      for (int k = 0; k < 5; ++k)
        if (icon == icons[k]) kind = k;
      ASSERT_GE(kind, 0) << icon;
      EXPECT_TRUE(flags[kind]) << icon;
      EXPECT_TRUE(p->isGhost && p->isDouble) << icon;
      // Ghost and double are already on, so those kinds leave the count at 2; shrink, add and bomb
      // each bring it to 3.
      EXPECT_EQ(on, 2 + (kind != 0 && kind != 4)) << icon;
      ++seen[kind + 1];
    }
  }
  for (int k = 1; k <= 6; ++k) EXPECT_GT(seen[k], 0) << "kind " << k;
}

TEST_F(Duel, EverySecondBrickBrokenAddsOneToTheOpponentsLevel) {
  EmptyField();
  SceneObject& mine = LevelRoot(false, {0, -1});
  SceneObject& theirs = LevelRoot(true, {0, 1});
  Copy("BrickMP", {2.1f, 1}, 0, &theirs.transform);
  std::vector<SceneObject*> bricks;
  // Five bricks fill a row from -2.1 to 2.1 and the sixth starts a row 0.8 lower. Only five are
  // broken, so the level never runs empty.
  for (int i = 0; i < 6; ++i)
    bricks.push_back(&Copy("BrickMP", {-2.1f + 1.05f * (i % 5), -1.f - 0.8f * (i / 5)}, 0, &mine.transform));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Hit(*bricks[i], Bottom()));
    // The ball of this hit is removed so that it cannot break another brick and upset the counts.
    Destroy(lastBall.Get());
    Step();
    // Over the four hits the counter reads 1, 0, 1, 0 and the opponent's level holds 1, 2, 2, 3
    // bricks, the first being the one placed above.
    EXPECT_EQ(Rec(Bottom()).BrickCounter, (i + 1) % 2);
    EXPECT_EQ(theirs.ChildCount(), 1 + (i + 1) / 2);
    EXPECT_EQ(Rec(Bottom()).Score, 100 * (i + 1));
  }
  EXPECT_EQ(gm().scoreField->text, "00400");
  ASSERT_TRUE(Hit(*bricks[4], Bottom()));
  EXPECT_EQ(Rec(Bottom()).BrickCounter, 1);  // five broken: one counted toward the next
  EXPECT_EQ(Rec(Top()).Score, 0);
}

TEST_F(Duel, AnEmptiedLevelEndsTheMatchFromTheNextFrameWithTwoAds) {
  EmptyField();
  SceneObject& level = LevelRoot(false, {0, -1});
  // This level is built by hand, so the manager's handler is attached here; without it the cleared
  // event would not reach the manager.
  level.Get<LevelMP>()->levelMPCleared.Subscribe(&gm(), &GameManagerMP::ClearedLevel);
  SceneObject& last = Copy("BrickMP", {0, -1}, 0, &level.transform);
  SceneObject& other = LevelRoot(true, {0, 1});
  // The other level keeps a brick, so only one of the two can report itself cleared.
  Copy("BrickMP", {0, 1}, 0, &other.transform);
  SceneObject& ball = Ball(Bottom(), {0, -1.3f}, {0, 6});
  // The plain reference is no use once the brick is destroyed; the Ref can still be asked whether
  // it is gone.
  Ref<SceneObject> lastRef(&last);
  // At speed 6 and 0.02 s a step the ball covers 0.12 per step, so the 0.3 to the brick takes
  // about three of the ten steps allowed.
  ASSERT_TRUE(StepUntil([&] { return Gone(lastRef); }, 10));
  (void)ball;
  EXPECT_FALSE(gm().gameOver->IsActive());  // the brick still counts in the frame it broke
  Step();
  EXPECT_TRUE(gm().gameOver->IsActive());
  EXPECT_EQ(scene->LogCount("Showing Ad: "), 2);
}

TEST_F(Duel, ABrickInEitherLimitLineEndsTheMatchWithOneAdBallsAndBombsDoNothing) {
  for (bool top : {false, true}) {
    SCOPED_TRACE(top ? "top" : "bottom");
    SetUp();
    EmptyField();
    SceneObject& limit = *(top ? gm().levelLimiterTop : gm().levelLimiter);
    float y = P(limit).y;
    // The ball starts 0.5 from the line on the field side and moves 0.12 a step, so it crosses
    // well within the 15 steps below.
    Ball(top ? Top() : Bottom(), {0, y + (top ? -0.5f : 0.5f)}, {0, top ? 6.f : -6.f});
    Copy(top ? "BombMPTop" : "BombMP", {1, y + (top ? -0.3f : 0.3f)});
    Step(15);
    EXPECT_FALSE(gm().gameOver->IsActive());
    EXPECT_EQ(Posted("Play_Lose_Ball", &limit), 0);
    // A level lowered into its line, as a growing level reaches it.
    SceneObject& level = LevelRoot(top, {0, y + (top ? -1.f : 1.f)});
    Copy("BrickMP", {0, y + (top ? -1.f : 1.f)}, 0, &level.transform);
    // One step with the brick clear of the line comes first, so that the move below makes it enter
    // the line.
    Step();
    level.transform.SetPosition({0, y});
    Step(2);
    EXPECT_TRUE(gm().gameOver->IsActive());
    EXPECT_EQ(Posted("Play_Lose_Ball", &limit), 1);
    EXPECT_EQ(scene->LogCount("Showing Ad: "), 1);
    EXPECT_FALSE(scene->LogContains("ERROR cancel invoke"));
  }
  // A brick with no level above it: the log line, and the match ends all the same.
  SetUp();
  Time::SetScale(1);
  // Copied without a parent, so the limit line finds no level to go with this brick.
  SceneObject& stray = Copy("BrickMP", {0, P(*gm().levelLimiter).y + 1});
  Step();
  stray.transform.SetPosition(P(*gm().levelLimiter));
  Step(2);
  EXPECT_TRUE(scene->LogContains("ERROR cancel invoke in LevelPlayerCollide"));
  EXPECT_TRUE(gm().gameOver->IsActive());
}

TEST_F(Duel, ABallOrAnOwnerWithoutARecordIsLoggedAndIgnored) {
  EmptyField();
  SceneObject& level = LevelRoot(false, {0, -1});
  SceneObject& brick = Copy("BrickMP", {-1, -1}, 0, &level.transform);
  // A second brick keeps the level from being emptied when the first one breaks.
  Copy("BrickMP", {1, -1}, 0, &level.transform);
  // A ball nobody recorded: it flies, breaks the brick, scores for nobody.
  SceneObject& stray = Copy("BallMP", {-1, -1.4f});
  // No paddle launches an unrecorded ball, so the test sets the flag and the speed itself.
  stray.Get<BallBehaviourMP>()->isInPlay = true;
  stray.Get<Body>()->SetVelocity({0, 6});
  Ref<SceneObject> brickRef(&brick);
  ASSERT_TRUE(StepUntil([&] { return Gone(brickRef); }, 20));
  EXPECT_TRUE(scene->LogContains("has no BallStore record"));
  EXPECT_EQ(Rec(Bottom()).Score, 0);
  EXPECT_EQ(Rec(Top()).Score, 0);
  // An owner whose record is gone loses its last ball: a log line, nobody pays.
  gm().currentLives.erase(gm().currentLives.begin());
  Ref<SceneObject> ball(&Ball(Bottom(), {2, -4.8f}, {0, -6}));
  ASSERT_TRUE(StepUntil([&] { return scene->LogContains("has no owner with a PlayerStore"); }, 30));
  Step(5);
  // With no record to charge, the lost ball is left in the scene instead of being destroyed.
  EXPECT_FALSE(Gone(ball));
}

TEST_F(Duel, EveryLevelPairSitsBetweenItsLinesUsesTheFlagsAndGrowsTowardItsPlayer) {
  std::set<std::string> flags;
  const int pairs = static_cast<int>(gm().Level.size());
  EXPECT_GE(pairs, 8);
  for (int i = 0; i < pairs; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    // The start reads this setting, so it has to be set before SetUp.
    SetConfigValue("game.level", std::to_string(i));
    SetUp();
    EXPECT_EQ(gm().currentLevel, i);
    float lineBottom = P(*gm().levelLimiter).y, lineTop = P(*gm().levelLimiterTop).y;
    for (bool top : {false, true}) {
      SceneObject* level = FindWithTag(top ? "LevelTop" : "Levels");
      ASSERT_TRUE(level);
      EXPECT_EQ(level->Name().find("Top") != std::string::npos, top) << level->Name();
      for (BrickPropertiesMP* b : level->FindAllInDescendants<BrickPropertiesMP>()) {
        // Bricks must be direct children of the level, because AddBrick works from the level's
        // last child.
        EXPECT_EQ(b->Object().ParentObject(), level);
        float y = b->transform().Position().y;
        EXPECT_TRUE(top ? y > 0 && y < lineTop - 0.5f : y < 0 && y > lineBottom + 0.5f) << y;
        if (b->isGhost) flags.insert("ghost");
        if (b->isShrink) flags.insert("shrink");
        if (b->isAddBricks) flags.insert("add");
        if (b->dropBomb) flags.insert("bomb");
        if (b->isDouble) flags.insert("double");
        if (b->maxDamage > 1) flags.insert("tough");
      }
      // Bricks added by the opponent fill the front row on and start new rows toward the player,
      // inside the field, each further from the middle than the last.
      float reach = 0;
      // A row holds five, so twelve bricks wrap at least twice wherever the level's last brick
      // stands.
      for (int k = 0; k < 12; ++k) {
        gm().AddBrick(top ? &Bottom() : &Top());
        Vec2 at = P(*level->Child(level->ChildCount() - 1));
        EXPECT_LE(std::fabs(at.x), 2.1f + 1e-4f);
        // Bricks of one row share the same distance, so equal is allowed; only a step back toward
        // the middle fails.
        EXPECT_GE(std::fabs(at.y), reach - 1e-4f);
        reach = std::fabs(at.y);
      }
    }
  }
  SetConfigValue("game.level", "");
  // The flags are gathered over all pairs: no single level needs every kind, but each kind must
  // occur somewhere.
  EXPECT_EQ(flags, (std::set<std::string>{"ghost", "shrink", "add", "bomb", "double", "tough"}));
}

// ---- Scene data the duel cannot play ---------------------------------------------------------------

TEST(DuelSceneData, BrokenAssumptionsFailAtLoadNamingTheFileAndTheProblem) {
  using nlohmann::json;
  struct Case {
    const char* what;
    std::function<void(json& manager, json& scene)> change;
    const char* message;
    const char* file = "MultiPlayer.json";
  } cases[] = {
      {"one paddle", [](json& m, json&) { m["Paddles"].erase(1); }, "exactly two paddles, found 1"},
      {"three paddles",
       [](json& m, json&) {
         m["Paddles"].push_back({{"object", "Paddle"}});
       },
       "exactly two paddles, found 3"},
      {"both Top",
       [](json& m, json& s) {
         // The object and the manager's reference are renamed together; otherwise the load could
         // fail on a missing object before the names are compared.
         for (json& o : s["objects"])
           if (o["name"] == "Paddle") o["name"] = "Paddle Top2";
         m["Paddles"][0] = {{"object", "Paddle Top2"}};
       },
       "both paddle names contain \"Top\""},
      {"neither Top",
       [](json& m, json& s) {
         for (json& o : s["objects"])
           if (o["name"] == "Paddle Top") o["name"] = "Paddle Up";
         m["Paddles"][1] = {{"object", "Paddle Up"}};
       },
       "neither paddle name contains \"Top\""},
      {"same paddle twice",
       [](json& m, json&) {
         // The list still has two entries, so it passes the count check and reaches the comparison
         // of names.
         m["Paddles"][1] = {{"object", "Paddle"}};
       },
       "their names must differ"},
      {"level past the end", [](json& m, json&) { m["currentLevel"] = 8; }, "currentLevel"},
      {"negative level", [](json& m, json&) { m["currentLevel"] = -1; }, "outside the level arrays"},
      {"a classic brick in a level",
       [](json& m, json&) {
         m["Level"][0] = {{"template", "BadDuelLevel"}};
       },
       "BrickProperties", "BadDuelLevel.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scene gets a folder of its own, so the files can be broken without touching the
    // project's.
    TestScene scene(TestScene::OwnScenes());
    fs::copy(ProjectRoot() + "/scenes", scene.engine().ScenesDir(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(ProjectRoot() + "/scenes/MultiPlayer.json");
    json s = json::parse(in);
    // This points into s, so a change may edit objects but must not add or remove any: that could
    // move the array's elements and leave the pointer dangling.
    json* manager = nullptr;
    for (json& o : s["objects"])
      if (o["name"] == "GameManager") manager = &o["components"][0];
    c.change(*manager, s);
    scene.WriteSceneFile("MultiPlayer", s.dump());
    // Written for every case, though only the last one refers to it. Its child carries the brick
    // tag and layer but has a collider as its sole component.
    scene.WriteSceneFile("levels/BadDuelLevel",
                         R"({"name": "BadDuelLevel", "tag": "Levels", "components": [{"type": "LevelMP"}],
                             "children": [{"name": "Old", "tag": "Bricks", "layer": "Bricks",
                               "components": [{"type": "BoxCollider", "size": [1, 0.2]}]}]})");
    try {
      scene.Load("MultiPlayer");
      ADD_FAILURE() << "loaded";
    } catch (const DataError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find(c.file), std::string::npos) << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << m;
      // The whole problem has to fit on one line of the log.
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
  }
}

}  // namespace
}  // namespace br::test
