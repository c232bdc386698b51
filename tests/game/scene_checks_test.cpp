// Scene data that breaks what the bricks rely on fails when the scene loads, naming the problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "platform/schema.h"
#include "play/brick_properties.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

struct BadBrick {
  const char* what;
  const char* brick;  // the brick object entry
  const char* expected;
};

class BrickDataTest : public ::testing::TestWithParam<BadBrick> {};

TEST_P(BrickDataTest, FailsAtLoad) {
  TestScene scene(TestScene::OwnScenes());
  scene.WriteSceneFile("templates/Boom", R"({"name": "Boom", "components": [{"type": "Particles"}]})");
  scene.WriteSceneFile("S", std::string(R"({"objects": [)") + GetParam().brick + "]}");
  try {
    scene.Load("S");
    FAIL() << "loaded: " << GetParam().what;
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}

#define BRICK_SPRITES R"("sprites": ["brick_white_0.svg", "brick_white_1.svg", "brick_white_2.svg"])"
#define BONUS_SPRITES \
  R"("collectibles": ["bonus_life.svg", "bonus_bomb.svg", "bonus_gun.svg", "bonus_spike.svg"])"

INSTANTIATE_TEST_SUITE_P(
    Bricks, BrickDataTest,
    ::testing::Values(
        BadBrick{"a brick without its behaviour", R"({"name": "B", "tag": "Bricks", "components": []})",
                 "an object tagged \"Bricks\" needs BrickProperties"},
        BadBrick{"two damage stages",
                 R"({"name": "B", "tag": "Bricks", "components": [{"type": "BrickProperties",
                    "explosion": {"template": "Boom"}, "sprites": ["brick_white_0.svg", "brick_white_1.svg"], )" BONUS_SPRITES "}]}",
                 "field \"sprites\" of BrickProperties"},
        BadBrick{"three bonus looks",
                 R"({"name": "B", "tag": "Bricks", "components": [{"type": "BrickProperties",
                    "explosion": {"template": "Boom"}, )" BRICK_SPRITES
                 R"(, "collectibles": ["bonus_life.svg", "bonus_bomb.svg", "bonus_gun.svg"]}]})",
                 "field \"collectibles\" of BrickProperties"},
        BadBrick{"a missing explosion template",
                 R"({"name": "B", "tag": "Bricks", "components": [{"type": "BrickProperties",
                    "explosion": {"template": "Nowhere"}, )" BRICK_SPRITES ", " BONUS_SPRITES "}]}",
                 "template \"Nowhere\" not found"},
        BadBrick{"a double brick without a ball",
                 R"({"name": "B", "tag": "Bricks", "components": [{"type": "BrickProperties", "isDouble": true,
                    "explosion": {"template": "Boom"}, )" BRICK_SPRITES ", " BONUS_SPRITES "}]}",
                 "field \"ballPrefab\" of BrickProperties"}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

}  // namespace
}  // namespace br::test

namespace br::test {
namespace {

// A ball sent through a teleport lands just above the exit brick (Teleport in the bricks' code):
// on every level of the list that place, and a ball's width of room around it, is free of any
// other brick or wall, so the ball flies on from there instead of sliding in a gap.
TEST_F(GameSceneTest, EveryTeleportExitLeavesTheBallRoomToLand) {
  Start([] { Prefs::SetInt("Instructions", 1); });
  GameManager::DestroyLevels();
  scene->Frames(1);
  const float kBallRadius = 0.1f, kLanding = 0.3f;
  uint32_t solid = kAllLayers & ~LayerMask({"Balls", "Bonuses", "Projectiles"});
  int exits = 0;
  for (size_t i = 0; i < gm().Level.size(); ++i) {
    SceneObject& level = Spawn(*gm().Level[i]);
    scene->Frames(1);
    for (BrickProperties* exit : level.FindAllInDescendants<BrickProperties>()) {
      if (!exit->isExit) continue;
      ++exits;
      Vec2 landing = exit->transform().Position() + Vec2{0, kLanding};
      for (Collider* c : OverlapCircle(landing, 2 * kBallRadius, solid)) {
        if (c->isTrigger || &c->Object() == &exit->Object()) continue;
        ADD_FAILURE() << level.Name() << ": the exit " << exit->Object().Name() << " at (" << landing.x << ", "
                      << landing.y - kLanding << ") lands the ball against " << c->Object().Name();
      }
    }
    Destroy(&level);
    scene->Frames(1);
  }
  EXPECT_GT(exits, 0) << "no level holds a teleport exit";
}

}  // namespace
}  // namespace br::test

namespace br::test {
namespace {

// What the player steers and catches is never hidden by an effect: across every scene file, each
// sprite of the balls, the bonuses and the paddles (and their children) draws above every particle
// system that is not their own (flames, spray, smoke, blasts, glows).
TEST(DrawOrder, BallsBonusesAndPaddlesDrawAboveEveryEffect) {
  namespace fs = std::filesystem;
  struct Found {
    std::string where;
    int order;
  };
  std::vector<Found> foreground, effects;
  std::function<void(const nlohmann::json&, const std::string&, bool)> walk =
      [&](const nlohmann::json& o, const std::string& path, bool inPlayObject) {
        std::string here = path + "/" + o.value("name", std::string("?"));
        std::string tag = o.value("tag", std::string());
        bool play = inPlayObject || tag == "Ball" || tag == "Collectible" || tag == "Player";
        for (const auto& c : o.value("components", nlohmann::json::array())) {
          std::string type = c.value("type", std::string());
          int order = c.value("order", 0);
          if (type == "SpriteView" && play) foreground.push_back({here, order});
          if (type == "Particles" && !play) effects.push_back({here, order});
        }
        for (const auto& child : o.value("children", nlohmann::json::array())) walk(child, here, play);
      };
  for (const auto& entry : fs::recursive_directory_iterator(ProjectRoot() + "/scenes")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    nlohmann::json j = nlohmann::json::parse(in);
    std::string file = entry.path().filename().string();
    if (j.is_object() && j.contains("objects")) {
      for (const auto& o : j["objects"]) walk(o, file, false);
    } else if (j.is_object() && j.contains("name")) {
      walk(j, file, false);  // a template or a level
    }
  }
  ASSERT_GE(foreground.size(), 6u);  // balls, bonuses, paddles of both games
  ASSERT_GE(effects.size(), 10u);
  for (const Found& f : foreground)
    for (const Found& e : effects)
      EXPECT_GT(f.order, e.order) << f.where << " (order " << f.order << ") draws under " << e.where << " (order "
                                  << e.order << ")";
}

}  // namespace
}  // namespace br::test
