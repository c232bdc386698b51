// The row of active-effect icons under the HUD, in the real game scene: each icon comes with the
// bonus or brick that starts its effect and goes when the game ends that effect.
#include "game/effect_icons.h"

#include "game/gives_way.h"
#include "game/level_progress.h"
#include "play/play_fixture.h"

namespace br::test {
namespace {

class EffectRow : public PlayField {
 protected:
  EffectIcons& Row() { return *scene->Find("HUD/Effects")->Get<EffectIcons>(); }
  bool Shown(const char* icon) { return scene->Find(std::string("HUD/Effects/") + icon)->IsActive(); }
  /// The icons on show, left to right.
  std::vector<std::string> Showing() {
    std::vector<std::pair<float, std::string>> on;
    for (const char* name : {"Guns", "Sticky", "Spiked", "Shrunk"})
      if (Shown(name))
        on.emplace_back(scene->Find(std::string("HUD/Effects/") + name)->Get<UiRect>()->ReferenceRect().min.x, name);
    std::sort(on.begin(), on.end());
    std::vector<std::string> names;
    for (auto& [x, name] : on) names.push_back(name);
    return names;
  }
  std::string Count() {
    SceneObject* badge = scene->Find("HUD/Effects/Guns/Count");
    return badge->IsActive() ? badge->Get<Label>()->Text() : "";
  }
  /// A bonus of one kind dropped onto the paddle; true once it is caught.
  bool Catch(bool Collectible::*kind) {
    SceneObject& bonus = Bonus({P(Paddle()).x, -3.6f}, {0, -3});
    bonus.Get<Collectible>()->*kind = true;
    Ref<SceneObject> alive(bonus);
    bool caught = StepUntil([&] { return !alive; }, 40);
    Step();
    return caught;
  }
  /// A ball sent up into a brick of this template; the ball stays in play afterwards.
  SceneObject& HitBrick(const char* templateName, SceneObject& ball) {
    SceneObject& brick = Brick({0, 1}, templateName);
    brick.Get<BrickProperties>()->maxDamage = 1;
    ball.transform.SetPosition({0, 0.65f});
    ball.Get<Body>()->SetVelocity({0, 6});
    Ref<SceneObject> alive(brick);
    EXPECT_TRUE(StepUntil([&] { return !alive; }, 15)) << templateName;
    Step();
    return ball;
  }
};

TEST_F(EffectRow, EachEffectShowsItsIconWhileItLasts) {
  gm().BallsLaunched();
  SceneObject& ball = Ball({-2, 1}, {0, 0});
  Step();
  EXPECT_EQ(Showing(), std::vector<std::string>{});

  // Guns: one icon, and the number of streams of fire once a second gun bonus doubles them.
  ASSERT_TRUE(Catch(&Collectible::isGun));
  EXPECT_EQ(Showing(), std::vector<std::string>{"Guns"});
  EXPECT_EQ(Count(), "");
  ASSERT_TRUE(Catch(&Collectible::isGun));
  EXPECT_EQ(Count(), "\u00d72");
  ASSERT_TRUE(Catch(&Collectible::isGun));
  EXPECT_EQ(Count(), "\u00d73");

  ASSERT_TRUE(Catch(&Collectible::isSpike));
  EXPECT_EQ(Showing(), (std::vector<std::string>{"Guns", "Spiked"}));

  // The guns stop: their icon goes and the others close up from the left.
  gm().CancelGuns();
  Step();
  EXPECT_EQ(Showing(), std::vector<std::string>{"Spiked"});
  EXPECT_FLOAT_EQ(scene->Find("HUD/Effects/Spiked")->Get<UiRect>()->ReferenceRect().min.x,
                  Row().Get<UiRect>()->ReferenceRect().min.x);
  for (SceneObject* s : FindAllWithTag("projectiles")) Destroy(s);

  B(ball).isSpiked = false;  // the spiked blast would take the bricks below out at once
  HitBrick("BrickShrink", ball);
  HitBrick("BrickSticky", ball);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"Sticky", "Shrunk"}));
  HitBrick("BrickExpand", ball);  // full size again; and breaking a brick that is not sticky ends the stickiness
  EXPECT_EQ(Showing(), std::vector<std::string>{});

  // A spiked ball lost at the bottom comes back plain.
  ASSERT_TRUE(Catch(&Collectible::isSpike));
  EXPECT_EQ(Showing(), std::vector<std::string>{"Spiked"});
  ball.transform.SetPosition({-2, -4.8f});
  ball.Get<Body>()->SetVelocity({0, -6});
  ASSERT_TRUE(StepUntil([&] { return !B(ball).isInPlay; }, 20));
  Step();
  EXPECT_EQ(Showing(), std::vector<std::string>{});
}

TEST_F(EffectRow, FadesWhileABallPassesBehindIt) {
  gm().BallsLaunched();
  SceneObject& ball = Ball({0, 0}, {0, 0});
  ASSERT_TRUE(Catch(&Collectible::isSpike));
  ASSERT_TRUE(Shown("Spiked"));
  EXPECT_FLOAT_EQ(Row().Alpha(), 1);
  Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  Rect icon = scene->Find("HUD/Effects/Spiked")->Get<UiRect>()->ScreenRect();
  // Held there, clear of the ceiling just above (a ball in flight would bounce straight away).
  B(ball).isInPlay = false;
  ball.Get<Body>()->SetVelocity({0, 0});
  ball.transform.SetPosition(cam->ScreenToWorld({icon.Center().x, icon.min.y + 2}));
  Step(10);
  EXPECT_FLOAT_EQ(Row().Alpha(), Row().dimmedAlpha);
  EXPECT_FLOAT_EQ(scene->Find("HUD/Effects/Spiked/Icon")->Get<UiImage>()->color.a, Row().dimmedAlpha);
  ball.transform.SetPosition({0, 0});
  Step(10);
  EXPECT_FLOAT_EQ(Row().Alpha(), 1);
  EXPECT_FLOAT_EQ(scene->Find("HUD/Effects/Spiked/Icon")->Get<UiImage>()->color.a, 1);
}

// The lines and banners shown over the field give way to play in the same way: each fades while a
// ball is behind it, its text and its card alike, and comes back once the ball has gone by.
TEST_F(EffectRow, TheLinesAndBannersOverTheFieldFadeWhileABallPassesBehindThem) {
  Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  // Shown here by hand: what decides when they are up stands aside.
  scene->Find("HUD")->Get<LevelProgress>()->SetEnabled(false);
  for (const char* name : {"GoalLine", "CatSavedBanner", "LevelBanner"}) {
    SCOPED_TRACE(name);
    SceneObject& banner = *scene->Find(name);
    banner.SetActive(true);
    Step();
    GivesWayToPlay& way = *banner.Get<GivesWayToPlay>();
    Label& text = *banner.FindChild("Text")->Get<Label>();
    float textAlpha = text.color.a;
    EXPECT_FLOAT_EQ(way.Alpha(), 1);
    // Held still there: the game in flight, this ball not (it neither moves nor goes to the paddle).
    gm().BallsLaunched();
    SceneObject& ball = Ball(cam->ScreenToWorld(banner.Get<UiRect>()->ScreenRect().Center()), {0, 0}, false);
    Step(10);
    EXPECT_FLOAT_EQ(way.Alpha(), way.dimmedAlpha);
    EXPECT_FLOAT_EQ(text.color.a, textAlpha * way.dimmedAlpha);
    Destroy(&ball);
    Step(10);
    EXPECT_FLOAT_EQ(way.Alpha(), 1);
    EXPECT_FLOAT_EQ(text.color.a, textAlpha);
    banner.SetActive(false);
  }
}

}  // namespace
}  // namespace br::test
