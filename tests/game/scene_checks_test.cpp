// Scene data that breaks what the bricks rely on fails when the scene loads, naming the problem.
#include <gtest/gtest.h>

#include "platform/schema.h"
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
